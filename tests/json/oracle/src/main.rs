// Reference reader for the JSON core's differential test. Each input line is
// "record<TAB>form<TAB>hex(input)"; each output line is hex of "ok {text}" or
// "err {message}", the same shape the C++ side produces.
use serde_derive::{Deserialize, Serialize};
use std::collections::BTreeMap;
use std::io::{self, BufRead, Write};

#[derive(Serialize, Deserialize)]
struct Subtask {
    id: String,
    title: String,
    done: bool,
}

#[derive(Serialize, Deserialize)]
enum Provider {
    #[serde(rename = "claude")]
    Claude,
    #[serde(rename = "codex")]
    Codex,
}

#[derive(Serialize, Deserialize)]
#[serde(rename_all = "snake_case")]
enum BoardStatus {
    Todo,
    InProgress,
    NeedsAttention,
    Blocked,
    Done,
    Stopped,
}

#[derive(Serialize, Deserialize)]
struct Kinds {
    #[serde(default)]
    a: u8,
    #[serde(default)]
    b: u16,
    #[serde(default)]
    c: u32,
    #[serde(default)]
    d: u64,
    #[serde(default)]
    e: usize,
    #[serde(default)]
    f: i32,
    #[serde(default)]
    g: i64,
    #[serde(default)]
    h: f64,
    o: Option<String>,
    #[serde(default)]
    flag: bool,
    #[serde(default)]
    list: Vec<u32>,
    #[serde(default)]
    map: BTreeMap<String, i64>,
    provider: Option<Provider>,
    #[serde(default)]
    tail: Option<String>,
}

#[derive(Serialize, Deserialize)]
#[serde(deny_unknown_fields)]
struct Card {
    id: String,
}

#[derive(Serialize, Deserialize)]
struct Holder {
    sub: Subtask,
    #[serde(default)]
    subs: Vec<Subtask>,
    #[serde(skip_serializing_if = "Option::is_none")]
    status: Option<BoardStatus>,
}

fn run<T: serde::de::DeserializeOwned + serde::Serialize>(form: &str, input: &[u8]) -> String {
    let result: Result<T, String> = if form == "text" {
        serde_json::from_slice::<T>(input).map_err(|e| e.to_string())
    } else {
        match serde_json::from_slice::<serde_json::Value>(input) {
            Err(e) => return format!("err parse: {}", e),
            Ok(v) => serde_json::from_value::<T>(v).map_err(|e| e.to_string()),
        }
    };
    match result {
        Ok(v) => match serde_json::to_string(&v) {
            Ok(s) => format!("ok {}", s),
            Err(e) => format!("err write: {}", e),
        },
        Err(e) => format!("err {}", e),
    }
}

fn unhex(s: &str) -> Vec<u8> {
    (0..s.len() / 2).map(|i| u8::from_str_radix(&s[2 * i..2 * i + 2], 16).unwrap()).collect()
}

fn main() {
    let stdin = io::stdin();
    let stdout = io::stdout();
    let mut out = stdout.lock();
    for line in stdin.lock().lines() {
        let line = line.unwrap();
        let parts: Vec<&str> = line.splitn(3, '\t').collect();
        if parts.len() != 3 {
            continue;
        }
        let input = unhex(parts[2]);
        let form = parts[1];
        let result = match parts[0] {
            "Value" => run::<serde_json::Value>(form, &input),
            "Subtask" => run::<Subtask>(form, &input),
            "Kinds" => run::<Kinds>(form, &input),
            "Card" => run::<Card>(form, &input),
            "Holder" => run::<Holder>(form, &input),
            "Provider" => run::<Provider>(form, &input),
            "BoardStatus" => run::<BoardStatus>(form, &input),
            other => format!("err no such record {}", other),
        };
        let hex: String = result.bytes().map(|b| format!("{:02x}", b)).collect();
        writeln!(out, "{}", hex).unwrap();
    }
}
