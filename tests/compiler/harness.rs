//! Compiles case files with the real rustc against the freshly built plug-in and the stand-in
//! runtime, and checks every diagnostic by message and by line:column range.
//!
//! A case file describes itself in `//@` header comments:
//!   `//@ features: rt-multi-thread | rt | none`   runtime features (default rt-multi-thread)
//!   `//@ edition: 2021`                            (default 2021; several, e.g. `2021 2024`,
//!                                                  compile and check the case once in each)
//!   `//@ mode: check | run | test`                 check compiles only (as a library); run
//!                                                  builds a binary and runs it; test builds
//!                                                  with `--test` and runs it (default check)
//!   `//@ exit: N`                                  run: the expected exit code (default 0)
//!   `//@ test-output: TEXT`                        test: a substring of the test output
//!   `//@ passed: N` / `//@ failed: N`              test: the expected counts
//!   `//@ error: L:C-L:C MESSAGE`                   an expected error: primary span and exact text
//!   `//@ panic: TEXT`                              an expected failed macro invocation whose
//!                                                  panic message contains TEXT

use std::collections::BTreeMap;
use std::fmt::Write as _;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;

// ---------------------------------------------------------------- a small JSON reader

#[derive(Debug, Clone, PartialEq)]
pub enum Json {
    Null,
    Bool(bool),
    Num(f64),
    Str(String),
    Arr(Vec<Json>),
    Obj(BTreeMap<String, Json>),
}

impl Json {
    pub fn parse(text: &str) -> Result<Json, String> {
        let mut p = JsonParser {
            s: text.as_bytes(),
            i: 0,
        };
        let v = p.value(0)?;
        p.ws();
        if p.i != p.s.len() {
            return Err(format!("trailing characters at {}", p.i));
        }
        Ok(v)
    }
    pub fn get(&self, key: &str) -> &Json {
        match self {
            Json::Obj(m) => m.get(key).unwrap_or(&Json::Null),
            _ => &Json::Null,
        }
    }
    pub fn str(&self) -> Option<&str> {
        match self {
            Json::Str(s) => Some(s),
            _ => None,
        }
    }
    pub fn num(&self) -> Option<f64> {
        match self {
            Json::Num(n) => Some(*n),
            _ => None,
        }
    }
    pub fn arr(&self) -> &[Json] {
        match self {
            Json::Arr(a) => a,
            _ => &[],
        }
    }
}

struct JsonParser<'a> {
    s: &'a [u8],
    i: usize,
}

impl JsonParser<'_> {
    fn ws(&mut self) {
        while self.i < self.s.len() && matches!(self.s[self.i], b' ' | b'\t' | b'\n' | b'\r') {
            self.i += 1;
        }
    }
    fn eat(&mut self, lit: &str) -> Result<(), String> {
        if self.s[self.i..].starts_with(lit.as_bytes()) {
            self.i += lit.len();
            Ok(())
        } else {
            Err(format!("expected `{lit}` at {}", self.i))
        }
    }
    fn value(&mut self, depth: usize) -> Result<Json, String> {
        if depth > 512 {
            return Err("JSON nested too deeply".into());
        }
        self.ws();
        match self.s.get(self.i) {
            None => Err("unexpected end of JSON".into()),
            Some(b'n') => self.eat("null").map(|_| Json::Null),
            Some(b't') => self.eat("true").map(|_| Json::Bool(true)),
            Some(b'f') => self.eat("false").map(|_| Json::Bool(false)),
            Some(b'"') => self.string().map(Json::Str),
            Some(b'[') => {
                self.i += 1;
                let mut items = Vec::new();
                self.ws();
                if self.s.get(self.i) == Some(&b']') {
                    self.i += 1;
                    return Ok(Json::Arr(items));
                }
                loop {
                    items.push(self.value(depth + 1)?);
                    self.ws();
                    match self.s.get(self.i) {
                        Some(b',') => self.i += 1,
                        Some(b']') => {
                            self.i += 1;
                            return Ok(Json::Arr(items));
                        }
                        _ => return Err(format!("expected `,` or `]` at {}", self.i)),
                    }
                }
            }
            Some(b'{') => {
                self.i += 1;
                let mut map = BTreeMap::new();
                self.ws();
                if self.s.get(self.i) == Some(&b'}') {
                    self.i += 1;
                    return Ok(Json::Obj(map));
                }
                loop {
                    self.ws();
                    let key = self.string()?;
                    self.ws();
                    self.eat(":")?;
                    let v = self.value(depth + 1)?;
                    map.insert(key, v);
                    self.ws();
                    match self.s.get(self.i) {
                        Some(b',') => self.i += 1,
                        Some(b'}') => {
                            self.i += 1;
                            return Ok(Json::Obj(map));
                        }
                        _ => return Err(format!("expected `,` or `}}` at {}", self.i)),
                    }
                }
            }
            Some(_) => self.number(),
        }
    }
    fn number(&mut self) -> Result<Json, String> {
        let start = self.i;
        while self.i < self.s.len()
            && matches!(
                self.s[self.i],
                b'-' | b'+' | b'.' | b'e' | b'E' | b'0'..=b'9'
            )
        {
            self.i += 1;
        }
        let text = std::str::from_utf8(&self.s[start..self.i]).unwrap_or("");
        text.parse()
            .map(Json::Num)
            .map_err(|_| format!("bad number at {start}"))
    }
    fn hex4(&mut self) -> Result<u32, String> {
        let h = self.s.get(self.i..self.i + 4).ok_or("short \\u escape")?;
        self.i += 4;
        u32::from_str_radix(std::str::from_utf8(h).map_err(|e| e.to_string())?, 16)
            .map_err(|e| e.to_string())
    }
    fn string(&mut self) -> Result<String, String> {
        self.eat("\"")?;
        let mut out = Vec::new();
        loop {
            let c = *self.s.get(self.i).ok_or("unterminated string")?;
            self.i += 1;
            match c {
                b'"' => return String::from_utf8(out).map_err(|e| e.to_string()),
                b'\\' => {
                    let e = *self.s.get(self.i).ok_or("unterminated escape")?;
                    self.i += 1;
                    let ch = match e {
                        b'"' => '"',
                        b'\\' => '\\',
                        b'/' => '/',
                        b'b' => '\u{8}',
                        b'f' => '\u{c}',
                        b'n' => '\n',
                        b'r' => '\r',
                        b't' => '\t',
                        b'u' => {
                            let mut code = self.hex4()?;
                            if (0xD800..0xDC00).contains(&code) {
                                self.eat("\\u")?;
                                let low = self.hex4()?;
                                code = 0x10000
                                    + ((code - 0xD800) << 10)
                                    + (low.wrapping_sub(0xDC00) & 0x3FF);
                            }
                            char::from_u32(code).ok_or("bad \\u escape")?
                        }
                        _ => return Err(format!("bad escape at {}", self.i)),
                    };
                    let mut buf = [0u8; 4];
                    out.extend_from_slice(ch.encode_utf8(&mut buf).as_bytes());
                }
                _ => out.push(c),
            }
        }
    }
}

// ---------------------------------------------------------------- case files

#[derive(Debug, Clone, Copy, PartialEq)]
pub enum Mode {
    Check,
    Run,
    Test,
}

#[derive(Debug)]
pub struct Case {
    pub path: PathBuf,
    pub features: String,
    pub edition: String,
    pub mode: Mode,
    pub exit: i32,
    pub test_output: Vec<String>,
    pub passed: Option<u32>,
    pub failed: Option<u32>,
    pub errors: Vec<String>,
    pub panics: Vec<String>,
}

pub fn parse_case(path: &Path) -> Result<Case, String> {
    let text = fs::read_to_string(path).map_err(|e| format!("cannot read: {e}"))?;
    let mut case = Case {
        path: path.to_path_buf(),
        features: "rt-multi-thread".into(),
        edition: "2021".into(),
        mode: Mode::Check,
        exit: 0,
        test_output: Vec::new(),
        passed: None,
        failed: None,
        errors: Vec::new(),
        panics: Vec::new(),
    };
    for (n, line) in text.lines().enumerate() {
        let Some(header) = line.trim_start().strip_prefix("//@") else {
            continue;
        };
        let (key, value) = header
            .split_once(':')
            .ok_or(format!("line {}: header without `:`", n + 1))?;
        let value = value.trim().to_string();
        let bad = |what: &str| format!("line {}: bad {what} `{value}`", n + 1);
        match key.trim() {
            "features" => {
                if !matches!(value.as_str(), "rt-multi-thread" | "rt" | "none") {
                    return Err(bad("features"));
                }
                case.features = value;
            }
            "edition" => case.edition = value,
            "mode" => {
                case.mode = match value.as_str() {
                    "check" => Mode::Check,
                    "run" => Mode::Run,
                    "test" => Mode::Test,
                    _ => return Err(bad("mode")),
                }
            }
            "exit" => case.exit = value.parse().map_err(|_| bad("exit code"))?,
            "test-output" => case.test_output.push(value),
            "passed" => case.passed = Some(value.parse().map_err(|_| bad("count"))?),
            "failed" => case.failed = Some(value.parse().map_err(|_| bad("count"))?),
            "error" => {
                let (range, message) = value.split_once(' ').ok_or_else(|| bad("error"))?;
                case.errors.push(format!("{range} {}", message.trim()));
            }
            "panic" => case.panics.push(value),
            other => return Err(format!("line {}: unknown header `{other}`", n + 1)),
        }
    }
    Ok(case)
}

// ---------------------------------------------------------------- the build of the plug-in

pub struct Harness {
    workspace: PathBuf,
    work: PathBuf,
    macros_dir: PathBuf,
    roundtrip: PathBuf,
    runtimes: BTreeMap<&'static str, PathBuf>,
}

fn run_checked(cmd: &mut Command, what: &str) -> std::process::Output {
    let out = cmd
        .output()
        .unwrap_or_else(|e| panic!("cannot run {what}: {e}"));
    if !out.status.success() {
        panic!(
            "{what} failed ({}):\n{}\n{}",
            out.status,
            String::from_utf8_lossy(&out.stdout),
            String::from_utf8_lossy(&out.stderr)
        );
    }
    out
}

pub const FEATURE_SETS: [&str; 3] = ["rt-multi-thread", "rt", "none"];

impl Harness {
    /// Builds the plug-in and the round-trip macros with a nested cargo, then the stand-in
    /// runtime for every feature set, all under `work`.
    pub fn build(cargo: &str, workspace: &Path, work: &Path) -> Harness {
        let out = run_checked(
            Command::new(cargo)
                .current_dir(workspace)
                .args(["build", "--offline", "--message-format=json"])
                .args(["-p", "vantor-macros", "-p", "vantor-roundtrip-macro"])
                .arg("--target-dir")
                .arg(work.join("plugin-target")),
            "cargo build of the plug-in",
        );
        // The nested cargo locks its own target dir; everything else this run writes goes to a
        // directory of its own, so that runs in the same tree at the same time do not collide.
        let work = &private_run_dir(work);
        let macros_dir = work.join("macros");
        fs::create_dir_all(&macros_dir).expect("create macros dir");
        let mut found: BTreeMap<String, PathBuf> = BTreeMap::new();
        for line in String::from_utf8_lossy(&out.stdout).lines() {
            let Ok(msg) = Json::parse(line) else { continue };
            if msg.get("reason").str() != Some("compiler-artifact") {
                continue;
            }
            let Some(name) = msg.get("target").get("name").str() else {
                continue;
            };
            for f in msg.get("filenames").arr() {
                let Some(f) = f.str() else { continue };
                if f.ends_with(".so") || f.ends_with(".dylib") {
                    let src = PathBuf::from(f);
                    let dst = macros_dir.join(src.file_name().expect("file name"));
                    fs::copy(&src, &dst).expect("copy plug-in");
                    found.insert(name.to_string(), dst);
                }
            }
        }
        let plugin = found
            .get("vantor_macros")
            .cloned()
            .expect("cargo reported no vantor_macros library");
        let roundtrip = found
            .get("vantor_roundtrip")
            .cloned()
            .expect("cargo reported no vantor_roundtrip library");
        let mut runtimes = BTreeMap::new();
        for features in FEATURE_SETS {
            let dir = work.join(format!("runtime-{features}"));
            fs::create_dir_all(&dir).expect("create runtime dir");
            let mut cmd = Command::new("rustc");
            cmd.args([
                "--crate-name",
                "vantor",
                "--crate-type",
                "rlib",
                "--edition",
                "2021",
            ])
            .arg(workspace.join("runtime/src/lib.rs"))
            .arg("--extern")
            .arg(format!("vantor_macros={}", plugin.display()))
            .arg("-L")
            .arg(format!("dependency={}", macros_dir.display()))
            .arg("--out-dir")
            .arg(&dir);
            match features {
                "rt-multi-thread" => {
                    cmd.args([
                        "--cfg",
                        "feature=\"rt\"",
                        "--cfg",
                        "feature=\"rt-multi-thread\"",
                    ]);
                }
                "rt" => {
                    cmd.args(["--cfg", "feature=\"rt\""]);
                }
                _ => {}
            }
            run_checked(
                &mut cmd,
                &format!("rustc of the stand-in runtime ({features})"),
            );
            runtimes.insert(features, dir.join("libvantor.rlib"));
        }
        Harness {
            workspace: workspace.to_path_buf(),
            work: work.to_path_buf(),
            macros_dir,
            roundtrip,
            runtimes,
        }
    }

    pub fn cases_in(&self, dir: &str) -> Vec<PathBuf> {
        let mut out = Vec::new();
        collect_rs(
            &self.workspace.join("tests/compiler/cases").join(dir),
            &mut out,
        );
        out.sort();
        out
    }

    /// Runs every case in parallel; returns a report of each failing case (empty if all pass).
    pub fn run_all(&self, cases: &[PathBuf]) -> Vec<String> {
        let next = AtomicUsize::new(0);
        let failures = Mutex::new(Vec::new());
        let threads = std::thread::available_parallelism()
            .map(|n| n.get())
            .unwrap_or(2)
            .min(cases.len().max(1));
        std::thread::scope(|s| {
            for _ in 0..threads {
                s.spawn(|| loop {
                    let i = next.fetch_add(1, Ordering::Relaxed);
                    let Some(path) = cases.get(i) else { break };
                    if let Err(report) = self.run_case(path) {
                        failures
                            .lock()
                            .unwrap()
                            .push(format!("{}:\n{report}", path.display()));
                    }
                });
            }
        });
        let mut f = failures.into_inner().unwrap();
        f.sort();
        f
    }

    fn run_case(&self, path: &Path) -> Result<(), String> {
        let case = parse_case(path)?;
        let mut report = String::new();
        for edition in case.edition.split_whitespace() {
            if let Err(failure) = self.run_case_in(&case, path, edition) {
                writeln!(report, "  edition {edition}:\n{failure}").unwrap();
            }
        }
        if report.is_empty() {
            Ok(())
        } else {
            Err(report)
        }
    }

    fn run_case_in(&self, case: &Case, path: &Path, edition: &str) -> Result<(), String> {
        let stem = path
            .file_stem()
            .and_then(|s| s.to_str())
            .unwrap_or("case")
            .replace('-', "_");
        let rel = path
            .strip_prefix(self.workspace.join("tests/compiler/cases"))
            .unwrap_or(path);
        let out_dir = self
            .work
            .join("cases")
            .join(rel.with_extension(""))
            .join(edition);
        fs::create_dir_all(&out_dir).map_err(|e| e.to_string())?;
        let exe = out_dir.join(&stem);
        let mut cmd = Command::new("rustc");
        cmd.arg(path)
            .args([
                "--crate-name",
                &stem,
                "--edition",
                edition,
                "--error-format=json",
            ])
            .arg("--extern")
            .arg(format!(
                "vantor={}",
                self.runtimes[case.features.as_str()].display()
            ))
            .arg("--extern")
            .arg(format!("vantor_roundtrip={}", self.roundtrip.display()))
            .arg("-L")
            .arg(format!("dependency={}", self.macros_dir.display()))
            .arg("-o")
            .arg(&exe);
        match case.mode {
            Mode::Check => cmd.args(["--crate-type", "lib", "--emit=metadata"]),
            Mode::Run => cmd.args(["--crate-type", "bin"]),
            Mode::Test => cmd.arg("--test"),
        };
        let out = cmd.output().map_err(|e| format!("cannot run rustc: {e}"))?;
        let stderr = String::from_utf8_lossy(&out.stderr);
        let mut report = compare_errors(&case, &stderr);
        let expects_errors = !case.errors.is_empty() || !case.panics.is_empty();
        if out.status.success() && expects_errors {
            writeln!(report, "  rustc succeeded, but errors were expected").unwrap();
        }
        if out.status.success() && !expects_errors && case.mode != Mode::Check {
            report.push_str(&run_built(&case, &exe));
        }
        if !out.status.success() && report.is_empty() && !expects_errors {
            writeln!(report, "  rustc failed:\n{stderr}").unwrap();
        }
        if report.is_empty() {
            Ok(())
        } else {
            Err(report)
        }
    }
}

/// `work/runs/<pid>`, fresh; directories of runs whose process is gone are removed.
fn private_run_dir(work: &Path) -> PathBuf {
    let runs = work.join("runs");
    if let Ok(entries) = fs::read_dir(&runs) {
        for e in entries.flatten() {
            let gone = e
                .file_name()
                .to_str()
                .and_then(|n| n.parse::<u32>().ok())
                .is_some_and(|pid| Path::new("/proc").is_dir() && !Path::new(&format!("/proc/{pid}")).exists());
            if gone {
                let _ = fs::remove_dir_all(e.path());
            }
        }
    }
    let dir = runs.join(std::process::id().to_string());
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(&dir).expect("create the run directory");
    dir
}

fn collect_rs(dir: &Path, out: &mut Vec<PathBuf>) {
    let Ok(entries) = fs::read_dir(dir) else {
        return;
    };
    for e in entries.flatten() {
        let p = e.path();
        if p.is_dir() {
            collect_rs(&p, out);
        } else if p.extension().is_some_and(|x| x == "rs") {
            out.push(p);
        }
    }
}

/// One reported error: `L:C-L:C message` of its primary span, and all of its text (message and
/// children) for panic matching.
struct Reported {
    key: String,
    all_text: String,
}

fn reported_errors(stderr: &str) -> Vec<Reported> {
    let mut out = Vec::new();
    for line in stderr.lines() {
        let Ok(d) = Json::parse(line) else { continue };
        if d.get("$message_type").str() != Some("diagnostic")
            || d.get("level").str() != Some("error")
        {
            continue;
        }
        let message = d.get("message").str().unwrap_or("").to_string();
        if message.starts_with("aborting due to") {
            continue;
        }
        let primary = d
            .get("spans")
            .arr()
            .iter()
            .find(|s| s.get("is_primary") == &Json::Bool(true));
        let range = match primary {
            Some(s) => {
                let n = |k: &str| s.get(k).num().unwrap_or(0.0) as u64;
                format!(
                    "{}:{}-{}:{}",
                    n("line_start"),
                    n("column_start"),
                    n("line_end"),
                    n("column_end")
                )
            }
            None => "-".to_string(),
        };
        let mut all_text = message.clone();
        for c in d.get("children").arr() {
            all_text.push('\n');
            all_text.push_str(c.get("message").str().unwrap_or(""));
        }
        out.push(Reported {
            key: format!("{range} {message}"),
            all_text,
        });
    }
    out
}

fn compare_errors(case: &Case, stderr: &str) -> String {
    let mut reported = reported_errors(stderr);
    let mut report = String::new();
    for want in &case.panics {
        match reported
            .iter()
            .position(|r| r.all_text.contains("panicked") && r.all_text.contains(want.as_str()))
        {
            Some(i) => {
                reported.remove(i);
            }
            None => writeln!(
                report,
                "  expected, not reported:  panic containing {want:?}"
            )
            .unwrap(),
        }
    }
    for want in &case.errors {
        match reported.iter().position(|r| &r.key == want) {
            Some(i) => {
                reported.remove(i);
            }
            None => writeln!(report, "  expected, not reported:  {want}").unwrap(),
        }
    }
    for r in &reported {
        writeln!(report, "  reported, not expected:  {}", r.key).unwrap();
    }
    report
}

/// A built program that runs longer than this is stuck: it is killed and the case fails.
const RUN_TIMEOUT: std::time::Duration = std::time::Duration::from_secs(60);

/// Runs `exe` with its output in files beside it; `None` if it had to be killed.
fn run_with_timeout(exe: &Path) -> Result<Option<(i32, String, String)>, String> {
    let out_path = exe.with_extension("stdout");
    let err_path = exe.with_extension("stderr");
    let file = |p: &Path| fs::File::create(p).map_err(|e| format!("cannot create {}: {e}", p.display()));
    let mut child = Command::new(exe)
        .stdin(std::process::Stdio::null())
        .stdout(file(&out_path)?)
        .stderr(file(&err_path)?)
        .spawn()
        .map_err(|e| format!("cannot run {}: {e}", exe.display()))?;
    let start = std::time::Instant::now();
    let status = loop {
        if let Some(status) = child.try_wait().map_err(|e| e.to_string())? {
            break status;
        }
        if start.elapsed() > RUN_TIMEOUT {
            let _ = child.kill();
            let _ = child.wait();
            return Ok(None);
        }
        std::thread::sleep(std::time::Duration::from_millis(10));
    };
    let read = |p: &Path| String::from_utf8_lossy(&fs::read(p).unwrap_or_default()).into_owned();
    Ok(Some((status.code().unwrap_or(-1), read(&out_path), read(&err_path))))
}

fn run_built(case: &Case, exe: &Path) -> String {
    let (code, stdout, stderr) = match run_with_timeout(exe) {
        Ok(Some(r)) => r,
        Ok(None) => return format!("  {} ran past {RUN_TIMEOUT:?} and was killed\n", exe.display()),
        Err(e) => return format!("  {e}\n"),
    };
    let mut report = String::new();
    match case.mode {
        Mode::Run => {
            if code != case.exit {
                writeln!(
                    report,
                    "  exit code {code}, expected {}\n{stdout}{stderr}",
                    case.exit
                )
                .unwrap();
            }
        }
        Mode::Test => {
            let (passed, failed) = test_counts(&stdout).unwrap_or((u32::MAX, u32::MAX));
            let want_failed = case.failed.unwrap_or(0);
            if failed != want_failed || case.passed.is_some_and(|p| p != passed) {
                writeln!(
                    report,
                    "  test counts {passed} passed, {failed} failed; expected {} passed, {want_failed} failed",
                    case.passed.map_or("any".to_string(), |p| p.to_string())
                )
                .unwrap();
            }
            let expected_code = if want_failed > 0 { 101 } else { 0 };
            if code != expected_code {
                writeln!(
                    report,
                    "  test binary exit code {code}, expected {expected_code}"
                )
                .unwrap();
            }
            for want in &case.test_output {
                if !stdout.contains(want.as_str()) && !stderr.contains(want.as_str()) {
                    writeln!(report, "  test output lacks {want:?}").unwrap();
                }
            }
            if !report.is_empty() {
                writeln!(report, "  output:\n{stdout}{stderr}").unwrap();
            }
        }
        Mode::Check => {}
    }
    report
}

/// The counts of the libtest summary line `test result: ... N passed; M failed; ...`.
pub fn test_counts(output: &str) -> Option<(u32, u32)> {
    let line = output.lines().find(|l| l.starts_with("test result:"))?;
    let count = |word: &str| -> Option<u32> {
        let before = line.split(&format!(" {word}")).next()?;
        before.rsplit(' ').next()?.parse().ok()
    };
    Some((count("passed")?, count("failed")?))
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn json_reads_rustc_like_diagnostics() {
        let j = Json::parse(r#"{"a":[1,-2.5e1,true,null],"s":"x\"\\\u00e9\ud83d\ude00","o":{}}"#)
            .unwrap();
        assert_eq!(j.get("a").arr()[1].num(), Some(-25.0));
        assert_eq!(j.get("s").str(), Some("x\"\\é😀"));
        assert_eq!(j.get("o"), &Json::Obj(BTreeMap::new()));
        for bad in ["", "{", "[1,]", "{\"a\" 1}", "\"open", "1 2", "tru"] {
            assert!(Json::parse(bad).is_err(), "{bad:?} should not parse");
        }
    }

    fn diag(message: &str, range: (u32, u32, u32, u32), child: &str) -> String {
        format!(
            concat!(
                r#"{{"$message_type":"diagnostic","message":"{}","level":"error","#,
                r#""spans":[{{"is_primary":false,"line_start":1,"column_start":1,"line_end":1,"column_end":2}},"#,
                r#"{{"is_primary":true,"line_start":{},"column_start":{},"line_end":{},"column_end":{}}}],"#,
                r#""children":[{{"message":"{}"}}]}}"#
            ),
            message, range.0, range.1, range.2, range.3, child
        )
    }

    #[test]
    fn errors_are_matched_by_primary_range_and_exact_text() {
        let stderr = [
            diag("mismatched types", (3, 5, 3, 9), ""),
            diag("proc macro panicked", (7, 1, 7, 20), "message: boom at the core"),
            r#"{"$message_type":"diagnostic","message":"aborting due to 2 previous errors","level":"error","spans":[],"children":[]}"#.to_string(),
            r#"{"$message_type":"diagnostic","message":"unused variable","level":"warning","spans":[],"children":[]}"#.to_string(),
        ]
        .join("\n");
        let case = |errors: &[&str], panics: &[&str]| Case {
            path: PathBuf::new(),
            features: "none".into(),
            edition: "2021".into(),
            mode: Mode::Check,
            exit: 0,
            test_output: vec![],
            passed: None,
            failed: None,
            errors: errors.iter().map(|e| e.to_string()).collect(),
            panics: panics.iter().map(|p| p.to_string()).collect(),
        };
        // (expected errors, expected panics, lines the report must hold; empty: no report)
        let table: &[(&[&str], &[&str], &[&str])] = &[
            (&["3:5-3:9 mismatched types"], &["boom"], &[]),
            (
                &["3:5-3:10 mismatched types"],
                &["boom"],
                &["expected, not reported:  3:5-3:10 mismatched types", "reported, not expected:  3:5-3:9 mismatched types"],
            ),
            (&["3:5-3:9 mismatched type"], &["boom"], &["expected, not reported:  3:5-3:9 mismatched type"]),
            (&[], &["boom"], &["reported, not expected:  3:5-3:9 mismatched types"]),
            (
                &["3:5-3:9 mismatched types"],
                &["other text"],
                &["panic containing \"other text\"", "reported, not expected:  7:1-7:20 proc macro panicked"],
            ),
            (
                &["3:5-3:9 mismatched types", "3:5-3:9 mismatched types"],
                &["boom"],
                &["expected, not reported:  3:5-3:9 mismatched types"],
            ),
        ];
        for (errors, panics, want) in table {
            let report = compare_errors(&case(errors, panics), &stderr);
            if want.is_empty() {
                assert_eq!(report, "", "for {errors:?} {panics:?}");
            }
            for line in *want {
                assert!(report.contains(line), "report for {errors:?} {panics:?} lacks {line:?}:\n{report}");
            }
        }
    }

    #[test]
    fn libtest_summary_counts() {
        let out =
            "running 3 tests\ntest result: FAILED. 2 passed; 1 failed; 0 ignored; 0 measured\n";
        assert_eq!(test_counts(out), Some((2, 1)));
        assert_eq!(test_counts("no summary"), None);
    }
}
