/*
 * Holds the page picker as one block of JavaScript text and builds the two scripts that run it in
 * a page. Either script carries the whole source in front of its call, so it works in a document
 * that has no picker yet; where one exists the source returns at once and the call reaches the
 * existing object, with its picks intact. The state lives in the page, in the closure behind
 * `window.__orvexPicker`, and is lost with the document. Picks, areas and cancels come back as
 * JSON text through the page binding, while the context description is the value of its script.
 */
#include "browser_view/picker_source.h"

#include "json/writer.h"

namespace orvex::browser_view {

namespace {

constexpr const char kSource[] = R"JS((function () {
  if (window.__orvexPicker) return;
  var BRIDGE = '__orvexBridge', MAX_PICKS = 30;
  var mode = 'off', picks = [], card = null, current = null, host = null, root = null;
  var hover, tagLabel, markers, listPanel = null, areaLayer = null, listeners = [];

  function clip(v, max) {
    var s = v == null ? '' : String(v);
    s = s.replace(/\s+/g, ' ').trim();
    return s.length > max ? s.slice(0, max - 1) + '\u2026' : s;
  }
  function send(msg) {
    var b = window[BRIDGE];
    if (typeof b !== 'function') return;
    try { b(JSON.stringify(msg)); } catch (e) {}
  }
  function esc(s) { return (window.CSS && CSS.escape) ? CSS.escape(s) : s; }
  function step(el) {
    var tag = el.tagName.toLowerCase();
    if (el.id && !/^[0-9]/.test(el.id) && el.id.indexOf(':') < 0) return tag + '#' + esc(el.id);
    var s = tag, n = 0;
    var cls = (typeof el.className === 'string' ? el.className : '').split(/\s+/);
    for (var i = 0; i < cls.length && n < 2; i++) {
      var c = cls[i];
      if (!c || c.length >= 32 || /[:\[\]\/]/.test(c)) continue;
      s += '.' + esc(c); n++;
    }
    var p = el.parentElement;
    if (p) {
      var same = [];
      for (var j = 0; j < p.children.length; j++) if (p.children[j].tagName === el.tagName) same.push(p.children[j]);
      if (same.length > 1) s += ':nth-of-type(' + (same.indexOf(el) + 1) + ')';
    }
    return s;
  }
  function path(el) {
    var steps = [], e = el;
    while (e && e.nodeType === 1 && steps.length < 5) {
      steps.unshift(step(e));
      if (e.id && !/^[0-9]/.test(e.id) && e.id.indexOf(':') < 0) break;
      if (e === document.documentElement) break;
      e = e.parentElement;
    }
    return steps.join(' > ');
  }
  function sourceFromStack(stack) {
    var lines = String(stack || '').split('\n').slice(1);
    var re = /\(?((?:https?|file):\/\/[^\s)]+?):(\d+):(\d+)\)?\s*$/;
    var skip = /node_modules|react-dom|react\.development|scheduler|\/@vite\/|\/@fs\/.*node_modules/;
    for (var i = 0; i < lines.length; i++) {
      var m = re.exec(lines[i]);
      if (!m || skip.test(m[1])) continue;
      var u = m[1].replace(/^[a-z]+:\/\/[^\/]*/, '').replace(/\?.*$/, '');
      return u.replace(/^\//, '') + ':' + m[2];
    }
    return '';
  }
  function typeName(t) {
    if (!t) return '';
    if (typeof t === 'function') return t.displayName || t.name || '';
    if (typeof t === 'object') {
      if (t.displayName) return t.displayName;
      if (t.render) return t.render.displayName || t.render.name || '';
      if (t.type) return t.type.displayName || t.type.name || '';
    }
    return '';
  }
  function probes(el) {
    var keys = Object.keys(el), fiber = null;
    for (var i = 0; i < keys.length; i++)
      if (keys[i].indexOf('__reactFiber$') === 0 || keys[i].indexOf('__reactInternalInstance$') === 0) { fiber = el[keys[i]]; break; }
    if (fiber) {
      var names = [], source = '', f = fiber;
      for (var k = 0; f && k < 60 && names.length < 4; k++, f = f.return) {
        var n = typeName(f.type);
        if (n && /^[A-Z]/.test(n) && names.indexOf(n) < 0) {
          names.push(n);
          if (!source) {
            if (f._debugSource) source = f._debugSource.fileName + ':' + f._debugSource.lineNumber;
            else if (f._debugStack) source = sourceFromStack(f._debugStack.stack || f._debugStack);
          }
        }
      }
      if (names.length) return { components: names, source: source };
    }
    for (var e = el, d = 0; e && d < 8; e = e.parentElement, d++) {
      var v = e.__vueParentComponent;
      if (v && v.type) return { components: [v.type.name || v.type.__name || 'Vue component'], source: v.type.__file || '' };
      var s = e.__svelte_meta;
      if (s && s.loc) return { components: [], source: s.loc.file + ':' + s.loc.line };
    }
    return { components: [], source: '' };
  }
  var STYLE_KEYS = ['display', 'position', 'font-size', 'font-weight', 'line-height', 'color', 'background-color',
    'padding', 'margin', 'gap', 'border-radius', 'border', 'width', 'height', 'opacity'];
  var DULL = ['0px', 'normal', 'none', 'auto', 'rgba(0, 0, 0, 0)', 'static', 'visible'];
  function styles(el) {
    var cs = getComputedStyle(el), out = {};
    STYLE_KEYS.forEach(function (k) {
      var v = cs.getPropertyValue(k);
      if (!v || DULL.indexOf(v) >= 0) return;
      if (k === 'border' && v.indexOf('0px') === 0) return;
      out[k] = v;
    });
    return out;
  }
  function facts(el) {
    var r = el.getBoundingClientRect(), p = probes(el), a = function (n) { return el.getAttribute(n) || ''; };
    var text = [el.innerText, a('aria-label'), a('alt'), a('placeholder')].filter(function (t) { return t && String(t).trim(); })[0];
    return {
      tag: el.tagName.toLowerCase(), path: clip(path(el), 300), text: clip(text, 120), role: a('role'),
      label: clip(a('aria-label'), 80), href: el.tagName === 'A' ? clip(a('href'), 200) : '',
      components: p.components, source: clip(p.source, 240),
      rect: { x: Math.round(r.left + scrollX), y: Math.round(r.top + scrollY), width: Math.round(r.width), height: Math.round(r.height) },
      styles: styles(el)
    };
  }
  var CSS_TEXT = '*{box-sizing:border-box;font:12px/1.4 system-ui,-apple-system,"Segoe UI",sans-serif}' +
    '.hover{position:fixed;border:2px solid #3b82f6;background:rgba(59,130,246,.08);border-radius:3px;transition:all 60ms ease-out;display:none}' +
    '.tag{position:fixed;background:#1e293b;color:#e2e8f0;font-size:11px;padding:2px 6px;border-radius:4px;white-space:nowrap;max-width:60vw;overflow:hidden;text-overflow:ellipsis;display:none}' +
    '.markers{position:absolute;left:0;top:0}' +
    '.outline{position:absolute;border:1.5px dashed #3b82f6;border-radius:3px}' +
    '.marker{position:absolute;width:20px;height:20px;border-radius:50%;background:#3b82f6;color:#fff;font-size:11px;font-weight:600;display:flex;align-items:center;justify-content:center;box-shadow:0 1px 4px rgba(0,0,0,.35);cursor:pointer;pointer-events:auto;transform:translate(-50%,-50%)}' +
    '.card,.list{position:fixed;background:#0f172a;color:#e2e8f0;border:1px solid rgba(148,163,184,.25);border-radius:10px;padding:10px;box-shadow:0 10px 30px rgba(0,0,0,.4);pointer-events:auto}' +
    '.card{width:280px}.card .head{color:#94a3b8;font-size:11px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;margin-bottom:6px}' +
    'textarea{width:100%;min-height:64px;resize:vertical;background:#020617;color:#e2e8f0;border:1px solid rgba(148,163,184,.3);border-radius:6px;padding:6px}textarea:focus{outline:none;border-color:#3b82f6}' +
    'button{border:none;border-radius:6px;padding:5px 10px;background:rgba(148,163,184,.15);color:#e2e8f0;cursor:pointer}button:hover{background:rgba(148,163,184,.28)}button:active{transform:scale(.96)}' +
    'button.primary{background:#3b82f6;color:#fff}button.primary:hover{background:#2563eb}' +
    '.row{display:flex;gap:6px;justify-content:flex-end;margin-top:8px}' +
    '.list{right:12px;bottom:12px;width:300px;max-height:50vh;overflow:auto}' +
    '.list .title{font-weight:600;padding-bottom:6px;border-bottom:1px solid rgba(148,163,184,.18);display:flex;gap:6px;align-items:center}' +
    '.list .count{color:#94a3b8;font-size:11px;font-weight:400;flex:1}' +
    '.item{display:flex;gap:6px;padding:4px;border-radius:6px}.item:hover{background:rgba(148,163,184,.1)}' +
    '.badge{width:18px;height:18px;border-radius:50%;background:#3b82f6;color:#fff;font-size:10px;font-weight:600;display:flex;align-items:center;justify-content:center;flex:none}' +
    '.item .sub{color:#94a3b8;font-size:11px;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}.item .body{flex:1;min-width:0}' +
    '.area{position:fixed;inset:0;cursor:crosshair;background:rgba(15,23,42,.12);pointer-events:auto}' +
    '.sel{position:fixed;border:2px solid #3b82f6;background:rgba(59,130,246,.12)}';
  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text != null) e.textContent = text;
    return e;
  }
  function ensureHost() {
    if (host) return;
    host = document.createElement('orvex-picker');
    host.setAttribute('style', 'all:initial;position:fixed;inset:0;z-index:2147483647;pointer-events:none;');
    root = host.attachShadow({ mode: 'closed' });
    var style = el('style'); style.textContent = CSS_TEXT; root.appendChild(style);
    hover = el('div', 'hover'); tagLabel = el('div', 'tag'); markers = el('div', 'markers');
    root.appendChild(markers); root.appendChild(hover); root.appendChild(tagLabel);
  }
  function on(target, type, fn) { target.addEventListener(type, fn, true); listeners.push([target, type, fn]); }
  function inOverlay(e) { return e.composedPath && e.composedPath().indexOf(host) >= 0; }
  function elementAt(x, y) {
    var prev = host.style.display; host.style.display = 'none';
    var e = document.elementFromPoint(x, y);
    host.style.display = prev;
    return e;
  }
  function componentName(f) { return f.components && f.components.length ? f.components[0] : ''; }
  function showHover(target) {
    if (!target) { hover.style.display = tagLabel.style.display = 'none'; return; }
    var r = target.getBoundingClientRect();
    hover.style.display = 'block';
    hover.style.left = r.left + 'px'; hover.style.top = r.top + 'px';
    hover.style.width = r.width + 'px'; hover.style.height = r.height + 'px';
    var p = probes(target), c = p.components.length ? p.components[0] + ' \u00b7 ' : '';
    tagLabel.textContent = c + step(target) + '  ' + Math.round(r.width) + '\u00d7' + Math.round(r.height);
    tagLabel.style.display = 'block';
    tagLabel.style.left = Math.max(4, r.left) + 'px';
    tagLabel.style.top = (r.top > 24 ? r.top - 22 : r.bottom + 4) + 'px';
  }
  function drawPicks() {
    markers.textContent = '';
    markers.style.transform = 'translate(' + -scrollX + 'px,' + -scrollY + 'px)';
    picks.forEach(function (p, i) {
      var o = el('div', 'outline');
      o.style.left = p.rect.x + 'px'; o.style.top = p.rect.y + 'px';
      o.style.width = p.rect.width + 'px'; o.style.height = p.rect.height + 'px';
      var m = el('div', 'marker', String(i + 1));
      m.title = p.comment; m.style.left = p.rect.x + 'px'; m.style.top = p.rect.y + 'px';
      markers.appendChild(o); markers.appendChild(m);
    });
    if (listPanel) { listPanel.remove(); listPanel = null; }
    if (!picks.length) return;
    listPanel = el('div', 'list');
    var title = el('div', 'title');
    title.appendChild(el('span', null, 'Changes'));
    title.appendChild(el('span', 'count', String(picks.length)));
    var clear = el('button', null, 'Clear'), copy = el('button', null, 'Copy'), add = el('button', 'primary', 'Add to chat');
    copy.title = 'Copies these as text. They stay here.';
    add.title = 'Adds these to the chat box. Nothing is sent until you send it.';
    clear.onclick = function () { picks = []; drawPicks(); };
    copy.onclick = function () { send({ kind: 'picks', copy: true, url: location.href, title: document.title, viewport: { width: innerWidth, height: innerHeight }, items: picks }); };
    add.onclick = function () { send({ kind: 'picks', url: location.href, title: document.title, viewport: { width: innerWidth, height: innerHeight }, items: picks }); picks = []; drawPicks(); };
    title.appendChild(clear); title.appendChild(copy); title.appendChild(add);
    listPanel.appendChild(title);
    picks.forEach(function (p, i) {
      var row = el('div', 'item'), body = el('div', 'body');
      row.appendChild(el('div', 'badge', String(i + 1)));
      body.appendChild(el('div', null, p.comment || '(no comment)'));
      var c = componentName(p);
      body.appendChild(el('div', 'sub', c ? c + ' \u00b7 ' + p.path : p.path));
      row.appendChild(body);
      var x = el('button', null, '\u00d7'); x.title = 'Remove';
      x.onclick = function () { picks.splice(i, 1); drawPicks(); };
      row.appendChild(x);
      listPanel.appendChild(row);
    });
    root.appendChild(listPanel);
  }
  function closeCard() { if (card) { card.remove(); card = null; } }
  function openCard(target) {
    closeCard();
    var f = facts(target), r = target.getBoundingClientRect();
    card = el('div', 'card');
    var c = componentName(f);
    card.appendChild(el('div', 'head', c ? c + ' \u00b7 ' + f.path : f.path));
    var box = el('textarea'); box.placeholder = 'What should change here?';
    card.appendChild(box);
    var row = el('div', 'row'), cancel = el('button', null, 'Cancel'), add = el('button', 'primary', 'Add');
    row.appendChild(cancel); row.appendChild(add); card.appendChild(row);
    card.style.left = Math.min(Math.max(8, r.left), innerWidth - 288) + 'px';
    card.style.top = (r.bottom + 8 + 150 <= innerHeight ? r.bottom + 8 : Math.max(8, r.top - 158)) + 'px';
    function addPick() {
      if (picks.length >= MAX_PICKS) return;
      f.comment = clip(box.value, 1000);
      picks.push(f); closeCard(); drawPicks();
    }
    cancel.onclick = closeCard; add.onclick = addPick;
    box.addEventListener('keydown', function (e) {
      e.stopPropagation();
      if (e.key === 'Enter' && !e.shiftKey) { e.preventDefault(); addPick(); }
      else if (e.key === 'Escape') { e.preventDefault(); closeCard(); }
    });
    ['keyup', 'keypress'].forEach(function (t) { box.addEventListener(t, function (e) { e.stopPropagation(); }); });
    root.appendChild(card);
    box.focus();
  }
  function block(e) { if (!inOverlay(e)) { e.preventDefault(); e.stopPropagation(); } }
  function startElement() {
    on(window, 'keydown', function (e) {
      if (inOverlay(e)) return;
      if (e.key === 'Escape') { e.preventDefault(); if (card) closeCard(); else leave(true); }
    });
    on(window, 'scroll', function () { markers.style.transform = 'translate(' + -scrollX + 'px,' + -scrollY + 'px)'; if (current && !card) showHover(current); });
    on(window, 'mousemove', function (e) {
      if (card || inOverlay(e)) return;
      current = elementAt(e.clientX, e.clientY);
      showHover(current);
    });
    on(window, 'click', function (e) {
      if (inOverlay(e)) return;
      e.preventDefault(); e.stopPropagation();
      var t = elementAt(e.clientX, e.clientY);
      if (t) openCard(t);
    });
    ['mousedown', 'mouseup', 'pointerdown', 'pointerup', 'dblclick', 'contextmenu', 'auxclick'].forEach(function (t) { on(window, t, block); });
    markers.style.display = '';
    drawPicks();
  }
  function startArea() {
    areaLayer = el('div', 'area');
    var sel = null, x0 = 0, y0 = 0;
    areaLayer.addEventListener('pointerdown', function (e) {
      e.preventDefault(); x0 = e.clientX; y0 = e.clientY;
      try { areaLayer.setPointerCapture(e.pointerId); } catch (err) {}
      sel = el('div', 'sel'); areaLayer.appendChild(sel);
    });
    areaLayer.addEventListener('pointermove', function (e) {
      if (!sel) return;
      sel.style.left = Math.min(x0, e.clientX) + 'px'; sel.style.top = Math.min(y0, e.clientY) + 'px';
      sel.style.width = Math.abs(e.clientX - x0) + 'px'; sel.style.height = Math.abs(e.clientY - y0) + 'px';
    });
    areaLayer.addEventListener('pointerup', function (e) {
      if (!sel) return;
      var rect = { x: Math.min(x0, e.clientX) + scrollX, y: Math.min(y0, e.clientY) + scrollY, width: Math.abs(e.clientX - x0), height: Math.abs(e.clientY - y0) };
      leave(false);
      if (rect.width < 4 || rect.height < 4) { send({ kind: 'cancel' }); return; }
      requestAnimationFrame(function () { requestAnimationFrame(function () { send({ kind: 'area', url: location.href, rect: rect }); }); });
    });
    on(window, 'keydown', function (e) { if (e.key === 'Escape') { e.preventDefault(); leave(true); } });
    root.appendChild(areaLayer);
  }
  function leave(notify) {
    if (mode === 'off') return;
    listeners.forEach(function (l) { l[0].removeEventListener(l[1], l[2], true); });
    listeners = [];
    closeCard();
    if (areaLayer) { areaLayer.remove(); areaLayer = null; }
    hover.style.display = tagLabel.style.display = 'none';
    if (mode === 'element') { markers.style.display = 'none'; if (listPanel) { listPanel.remove(); listPanel = null; } }
    mode = 'off';
    host.remove();
    if (notify) send({ kind: 'cancel' });
  }
  function start(m) {
    ensureHost();
    leave(false);
    mode = m === 'area' ? 'area' : 'element';
    document.documentElement.appendChild(host);
    if (mode === 'area') startArea(); else startElement();
  }
  function describeContext() {
    var t = window.__orvexContextTarget;
    if (t && t.nodeType !== 1) t = t.parentElement;
    if (!t || !t.isConnected) return null;
    return { url: location.href, title: document.title, viewport: { width: innerWidth, height: innerHeight }, item: facts(t), html: String(t.outerHTML).slice(0, 20000) };
  }
  window.__orvexPicker = { start: start, stop: function () { leave(false); }, describeContext: describeContext, _state: function () { return { mode: mode, picks: picks.length }; } };
})())JS";

}  // namespace

// `sizeof` counts the terminating zero of the literal, so one is taken off; otherwise a NUL would
// stand between the source and the call appended to it. This works because `kSource` is an array:
// if it became a pointer, `sizeof` would give the pointer's size. The array has static storage, so
// the view stays valid for the life of the program. The header's `extern` declaration gives the
// name external linkage; a `const` at namespace scope without it would be local to this file.
const std::string_view PICKER_SOURCE{kSource, sizeof kSource - 1};

// Builds the script that opens the picker in `mode`. The page script takes `area` as the area mode
// and any other word as the element mode, so a misspelt mode starts element picking and raises no
// error. It can run again on the same document: `start` first leaves the mode that is on, without
// sending a cancel, and picks made before stay. `on_load_changed` runs it after a finished load
// while the tab has a pick mode, because a new document has none of the old one's state.
std::string picker_start_script(std::string_view mode) {
  // Works on a copy, since the shared source is a view that cannot be appended to. Each call
  // returns a string of its own, as long as the whole source plus the call.
  std::string out(PICKER_SOURCE);
  // The source ends in `})()` without a semicolon, so the one added here closes that statement
  // before the next begins. The `&&` makes the script yield undefined instead of throwing when the
  // page holds no picker object.
  out += "\n;window.__orvexPicker && window.__orvexPicker.start(";
  // The mode goes in as a quoted JSON string, which is also a JavaScript string literal: for
  // `area` the call reads `start("area");`. The quoting keeps a quote or backslash in the mode
  // from ending the literal early. The bare word would make the engine look up a variable named
  // `area` instead.
  json::append_quoted(out, mode);
  // Completes the `start(` call. Results follow later as messages. Element mode sends `picks` for
  // "Add to chat", which then empties the list, and for "Copy", which keeps it and sets `copy`; it
  // sends `cancel` for Escape with no card open. Area mode sends `area` with a rectangle in
  // document coordinates, or `cancel` when either side is under 4 pixels: a drag from (100, 50) to
  // (103, 90) is 3 by 40, so it cancels. These are the kinds `handle_devtools_event` lets through.
  out += ");";
  return out;
}

// Builds the script that describes the element kept in `window.__orvexContextTarget`. No earlier
// start is needed: `describeContext` only reads the page and touches neither the overlay nor the
// mode, so it can run with picking on or off. The result is the value of the evaluated script and
// does not pass over the bridge, so the caller has to wait for the evaluation and read it there.
// The script has to run in the world that holds the recorded target, as `kMediaTargetScript` does.
std::string picker_describe_script() {
  // The source goes along here too, as a description can be asked for before any pick was started
  // in the document. It leaves the picker object defined, and a later start script reuses it.
  std::string out(PICKER_SOURCE);
  // Without the semicolon the text would read `})()window`, a syntax error, as no line break
  // stands between the two. The call comes last so that its value is the script's value. That is
  // null when no target was recorded or the target has left the document; a text node is first
  // replaced by its parent element. Otherwise it is an object with the element's facts and its
  // outer HTML, cut at 20000 characters. Clipped facts count the ellipsis in their limit: 130
  // characters of text at a limit of 120 become 119 and the ellipsis.
  out += ";window.__orvexPicker && window.__orvexPicker.describeContext()";
  return out;
}

}  // namespace orvex::browser_view
