#include "browser_view/page_requests.h"

#include "common/base64.h"
#include "common/utf8.h"
#include "json/reader.h"

namespace orvex::browser_view {

namespace {

// Reports the page made that the engine has not started yet, and requests
// the engine started that the page has not reported, are kept this long.
constexpr std::size_t kWaiting = 64;
constexpr std::size_t kKeyText = 64;
constexpr std::size_t kMethodText = 32;
constexpr std::size_t kUrlText = 65536;

const json::Value* member(const json::Value& v, std::string_view key) { return v.is_object() ? v.find(key) : nullptr; }

const std::string* string_member(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  return m ? m->if_string() : nullptr;
}

bool good_key(const std::string* key) { return key && !key->empty() && key->size() <= kKeyText; }

std::optional<PageReport> read_request(const json::Value& r) {
  const std::string* key = string_member(r, "key");
  const std::string* method = string_member(r, "method");
  const std::string* url = string_member(r, "url");
  const std::string* type = string_member(r, "type");
  const json::Value* post = member(r, "postData");
  if (!good_key(key) || !method || method->empty() || method->size() > kMethodText || !url || url->empty() ||
      url->size() > kUrlText || !type || !post)
    return std::nullopt;
  if (*type != "Fetch" && *type != "XHR" && *type != "Ping" && *type != "Document") return std::nullopt;
  if (!post->is_null() && !(post->is_string() && post->as_string().size() <= kPageRequestBody)) return std::nullopt;
  PageReport out;
  out.kind = PageReport::Kind::Request;
  out.request = PageRequest{*key, *method, request_address(*url), *type, *post};
  return out;
}

std::optional<PageReport> read_response(const json::Value& r) {
  const std::string* key = string_member(r, "key");
  if (!good_key(key)) return std::nullopt;
  PageReport out;
  out.kind = PageReport::Kind::Response;
  out.key = *key;
  if (const std::string* text = string_member(r, "text")) {
    out.body = KeptBody{*text, true};
  } else if (const std::string* encoded = string_member(r, "base64")) {
    auto bytes = base64_decode(*encoded);
    if (!bytes) return std::nullopt;
    out.body = KeptBody{std::move(*bytes), false};
  } else {
    return std::nullopt;
  }
  if (out.body.bytes.size() > kKeptResponseBody) return std::nullopt;
  return out;
}

bool same_method(std::string_view a, std::string_view b) { return ascii_iequals(a, b); }

}  // namespace

std::string request_address(std::string_view url) {
  std::size_t hash = url.find('#');
  return std::string(url.substr(0, hash));
}

std::optional<PageReport> read_page_report(const json::Value& message) {
  if (!message.is_object() || message.as_object().size() != 1) return std::nullopt;
  if (const json::Value* r = member(message, "request")) return read_request(*r);
  if (const json::Value* r = member(message, "response")) return read_response(*r);
  if (const std::string* key = string_member(message, "gone"); good_key(key)) {
    PageReport out;
    out.kind = PageReport::Kind::Gone;
    out.key = *key;
    return out;
  }
  return std::nullopt;
}

std::optional<PageRequest> PageRequests::engine_request(const std::string& id, std::string_view method,
                                                        std::string_view url, bool document,
                                                        const json::Value& params) {
  std::string address = request_address(url);
  auto matches = [&](const PageRequest& r) {
    return (r.type == "Document") == document && same_method(r.method, method) && r.url == address;
  };
  // A form the page stopped before it went out leaves its report behind: the
  // latest submission is the one the document comes from. Script requests
  // start in the order they were made.
  auto found = waiting_.end();
  if (document) {
    for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it)
      if (matches(*it)) {
        found = std::next(it).base();
        break;
      }
  } else {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
      if (matches(*it)) {
        found = it;
        break;
      }
  }
  if (found == waiting_.end()) {
    if (!document) {
      unreported_.push_back(Started{id, std::string(method), std::move(address), params});
      if (unreported_.size() > kWaiting) unreported_.pop_front();
    }
    return std::nullopt;
  }
  PageRequest request = std::move(*found);
  waiting_.erase(found);
  ids_[request.key] = id;
  return request;
}

void PageRequests::engine_response(const std::string& id) {
  for (Started& s : unreported_)
    if (s.id == id) s.answered = true;
}

std::optional<json::Value> PageRequests::page_request(PageRequest request) {
  if (request.type != "Document") {
    for (auto it = unreported_.begin(); it != unreported_.end(); ++it) {
      if (it->answered || !same_method(it->method, request.method) || it->url != request.url) continue;
      ids_[request.key] = it->id;
      json::Value params = std::move(it->params);
      unreported_.erase(it);
      return params;
    }
  }
  waiting_.push_back(std::move(request));
  if (waiting_.size() > kWaiting) waiting_.pop_front();
  return std::nullopt;
}

void PageRequests::page_gone(std::string_view key) {
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
    if (it->key == key) {
      waiting_.erase(it);
      return;
    }
}

bool PageRequests::keep_body(std::string_view key, KeptBody body) {
  auto named = ids_.find(key);
  if (named == ids_.end() || body.bytes.size() > kKeptResponseBody) return false;
  const std::string id = named->second;
  if (auto old = bodies_.find(id); old != bodies_.end()) {
    body_bytes_ -= old->second.bytes.size();
    bodies_.erase(old);
    std::erase(body_order_, id);
  }
  body_bytes_ += body.bytes.size();
  bodies_.emplace(id, std::move(body));
  body_order_.push_back(id);
  while (body_bytes_ > kKeptResponseBytes && !body_order_.empty()) {
    auto oldest = bodies_.find(body_order_.front());
    body_bytes_ -= oldest->second.bytes.size();
    bodies_.erase(oldest);
    body_order_.pop_front();
  }
  return true;
}

const KeptBody* PageRequests::body(std::string_view id) const {
  auto it = bodies_.find(id);
  return it == bodies_.end() ? nullptr : &it->second;
}

void PageRequests::forget(const std::string& id) {
  std::erase_if(ids_, [&](const auto& entry) { return entry.second == id; });
  std::erase_if(unreported_, [&](const Started& s) { return s.id == id; });
  if (auto it = bodies_.find(id); it != bodies_.end()) {
    body_bytes_ -= it->second.bytes.size();
    bodies_.erase(it);
    std::erase(body_order_, id);
  }
}

}  // namespace orvex::browser_view

namespace orvex::browser_view {

// Every wrapper hands the page's call on unchanged, with the page's own
// arguments, and returns what the original returns (the same promise, for
// `fetch`); a report that fails is dropped. The engine's objects are taken at
// document start, before the page's scripts can replace them.
const char* const kPageNetworkScript = R"JS((function(){
var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.__orvexCapture;
if(!h)return;
var post=h.postMessage.bind(h),J=JSON.stringify,U=URL,TE=TextEncoder,TD=TextDecoder,U8=Uint8Array,AB=ArrayBuffer,
isView=ArrayBuffer.isView,fcc=String.fromCharCode,b64=window.btoa.bind(window),Req=window.Request,USP=URLSearchParams,
FD=window.FormData,XS=window.XMLSerializer,Doc=window.Document,Form=window.HTMLFormElement,WM=WeakMap,later=window.setTimeout.bind(window);
var LIMIT=8192,KEEP=1048576,page=Math.random().toString(36).slice(2),n=0,web=/^https?:/i;
var plain={DELETE:1,GET:1,HEAD:1,OPTIONS:1,POST:1,PUT:1};
function report(o){try{post(J(o))}catch(e){}}
function key(){return page+'.'+(++n)}
function abs(u){try{var x=new U(u,document.baseURI);x.hash='';return web.test(x.href)?x.href:null}catch(e){return null}}
function norm(m){var s=String(m),u=s.toUpperCase();return plain[u]?u:s}
function noBody(m){return m==='GET'||m==='HEAD'}
function edge(b,end){while(end>0&&(b[end]&192)===128)end--;return end}
function cutText(s){if(s.length*3<=LIMIT)return s;var b=new TE().encode(s);if(b.length<=LIMIT)return s;return new TD().decode(b.subarray(0,edge(b,LIMIT)))}
function bytesText(v){try{var b=v instanceof AB?new U8(v):new U8(v.buffer,v.byteOffset,v.byteLength);if(b.length>LIMIT)b=b.subarray(0,edge(b,LIMIT));return new TD('utf-8',{fatal:true}).decode(b)}catch(e){return null}}
function bodyText(v){
if(v===null||v===undefined)return null;var t=typeof v;
if(t==='string')return cutText(v);
if(t==='number'||t==='boolean'||t==='bigint')return String(v);
if(v instanceof USP)return cutText(v.toString());
if(v instanceof AB||isView(v))return bytesText(v);
if(Doc&&XS&&v instanceof Doc){try{return cutText(new XS().serializeToString(v))}catch(e){return null}}
return null;}
function enc64(b){var s='';for(var i=0;i<b.length;i+=32768)s+=fcc.apply(null,b.subarray(i,i+32768));return b64(s)}
function keepBytes(k,b){if(b.length<=KEEP)report({response:{key:k,base64:enc64(b)}})}
function keepText(k,s){if(s.length>KEEP||(s.length*3>KEEP&&new TE().encode(s).length>KEEP))return;report({response:{key:k,text:s}})}
function keepResponse(k,r){try{
if(!r||r.type==='opaque'||r.type==='opaqueredirect')return;
if(!r.body){keepBytes(k,new U8(0));return}
var rd=r.clone().body.getReader(),parts=[],size=0;
var step=function(x){
if(x.done){var all=new U8(size),at=0;for(var i=0;i<parts.length;i++){all.set(parts[i],at);at+=parts[i].length}keepBytes(k,all);return}
size+=x.value.byteLength;if(size>KEEP){rd.cancel().catch(function(){});return}
parts.push(x.value);return rd.read().then(step)};
rd.read().then(step).catch(function(){});
}catch(e){}}
var of=window.fetch;
if(typeof of==='function')window.fetch=function fetch(input,init){
var k=null;
try{var m='GET',u,body=null;
if(Req&&input instanceof Req){m=input.method;u=abs(input.url)}else u=abs(input);
if(init&&typeof init==='object'){if(init.method!==undefined)m=norm(init.method);if(init.body!==undefined)body=bodyText(init.body)}
if(u){k=key();report({request:{key:k,method:m,url:u,type:'Fetch',postData:noBody(m)?null:body}})}
}catch(e){k=null}
var p;try{p=of.apply(this,arguments)}catch(e){if(k)report({gone:k});throw e}
if(k)try{p.then(function(r){keepResponse(k,r)},function(){report({gone:k})})}catch(e){}
return p};
var XP=window.XMLHttpRequest&&XMLHttpRequest.prototype;
if(XP){var oOpen=XP.open,oSend=XP.send,xi=new WM();
var keepXhr=function(k,x){try{var t=x.responseType,v=x.response;
if(t===''||t==='text')keepText(k,x.responseText);
else if(t==='json'){if(v!==null)keepText(k,J(v))}
else if(t==='arraybuffer'){if(v)keepBytes(k,new U8(v))}
else if(t==='blob'){if(v&&v.size<=KEEP)v.arrayBuffer().then(function(b){keepBytes(k,new U8(b))},function(){})}
else if(t==='document'){if(v&&XS)keepText(k,new XS().serializeToString(v))}
}catch(e){}};
XP.open=function open(m,u){try{var o=xi.get(this)||{};o.m=norm(m);o.u=abs(u);o.k=null;xi.set(this,o)}catch(e){}return oOpen.apply(this,arguments)};
XP.send=function send(body){
var k=null;
try{var o=xi.get(this),x=this;
if(o&&o.u&&!o.k&&x.readyState===1){k=o.k=key();report({request:{key:k,method:o.m,url:o.u,type:'XHR',postData:noBody(o.m)?null:bodyText(body)}});
if(!o.l){o.l=1;x.addEventListener('load',function(){var c=xi.get(x);if(c&&c.k)keepXhr(c.k,x)});
var end=function(){var c=xi.get(x);if(c&&c.k)report({gone:c.k})};x.addEventListener('abort',end);x.addEventListener('error',end)}}
}catch(e){k=null}
try{return oSend.apply(this,arguments)}catch(e){if(k){report({gone:k});var c=xi.get(this);if(c)c.k=null}throw e}}}
var NP=window.Navigator&&Navigator.prototype,ob=NP&&NP.sendBeacon;
if(typeof ob==='function')NP.sendBeacon=function sendBeacon(u,data){
var k=null;try{var a=abs(u);if(a){k=key();report({request:{key:k,method:'POST',url:a,type:'Ping',postData:bodyText(data)}})}}catch(e){k=null}
var ok;try{ok=ob.apply(this,arguments)}catch(e){if(k)report({gone:k});throw e}
if(!ok&&k)report({gone:k});return ok};
function formSent(f,s,e){try{
var has=function(a){return !!(s&&s.hasAttribute&&s.hasAttribute('form'+a))};
if(String(has('method')?s.formMethod:f.method).toLowerCase()!=='post')return;
var tg=has('target')?s.formTarget:f.target;if(tg&&tg!=='_self'&&tg!=='_top'&&tg!=='_parent')return;
var u=abs(has('action')?s.formAction:f.action);if(!u)return;
var enc=String(has('enctype')?s.formEnctype:f.enctype).toLowerCase(),body=null;
if(enc!=='multipart/form-data'&&FD){var d;try{d=s?new FD(f,s):new FD(f)}catch(x){d=new FD(f)}
var out=[];d.forEach(function(v,name){out.push([name,typeof v==='string'?v:(v&&v.name)||''])});
if(enc==='text/plain')body=out.map(function(p){return p[0]+'='+p[1]+'\r\n'}).join('');
else{var q=new USP();out.forEach(function(p){q.append(p[0],p[1])});body=q.toString()}
body=cutText(body)}
var k=key();report({request:{key:k,method:'POST',url:u,type:'Document',postData:body}});
if(e)later(function(){if(e.defaultPrevented)report({gone:k})},0);
}catch(x){}}
if(Form){addEventListener('submit',function(e){if(e.target instanceof Form)formSent(e.target,e.submitter,e)},true);
var FP=Form.prototype,os=FP.submit;FP.submit=function submit(){formSent(this,null,null);return os.apply(this,arguments)}}
})();)JS";

}  // namespace orvex::browser_view
