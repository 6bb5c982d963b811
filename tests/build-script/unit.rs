//! Unit tests of the build script's pure functions (`rustc --test build.rs`).

use super::commands::{archive_command, compile_command, shown};
use super::plan::{self, check_units, unit_sources, unit_text, UNITS};
use super::run::warning_lines;
use super::tools::{self, parse_tool, with_cache_wrapper, Family, Toolchain, CLANG_CHECK};
use super::vars::{self, first_var, flags_var, tool_var, Settings, Vars};

const LINUX: &str = "x86_64-unknown-linux-gnu";

fn given(entries: &[&str]) -> Vars {
    let pairs = entries.iter().map(|entry| {
        let (name, value) = entry.split_once('=').unwrap();
        (String::from(name), String::from(value))
    });
    Vars {
        given: Some(pairs.collect()),
        read: Vec::new(),
    }
}

fn strings(items: &[&str]) -> Vec<String> {
    items.iter().map(|item| String::from(*item)).collect()
}

fn toolchain(cxx: &str, family: Family, flags: &[&str]) -> Toolchain {
    Toolchain {
        cxx: parse_tool(cxx, false),
        family,
        flags: strings(flags),
        ar: parse_tool(
            if family == Family::Msvc {
                "lib.exe"
            } else {
                "ar"
            },
            false,
        ),
        defaulted: false,
        rustc_wrapper: String::new(),
    }
}

fn settings(level: &str, debug: bool, defaults: bool, windows: bool) -> Settings {
    Settings {
        level: String::from(level),
        debug,
        defaults,
        windows,
        jobs: 1,
        path_maps: Vec::new(),
    }
}

/// The variables cargo sets for every build script, with `more` after them.
fn cargo_vars(more: &[&str]) -> Vars {
    let mut entries = vec![
        "OUT_DIR=/t/out",
        "HOST=x86_64-unknown-linux-gnu",
        "CARGO_MANIFEST_DIR=/p",
        "CARGO_PKG_NAME=pkg",
        "CARGO_PKG_VERSION=1.0.0",
    ];
    entries.extend_from_slice(more);
    given(&entries)
}

#[test]
fn tool_variables_take_the_most_specific_one_set_and_not_blank() {
    // variables | the value taken
    let cases: &[(&[&str], Option<&str>)] = &[
        (&[], None),
        (&["CXX=c++"], Some("c++")),
        (&["CXX=c++", "HOST_CXX=g++"], Some("g++")),
        (
            &["HOST_CXX=g++", "CXX_x86_64_unknown_linux_gnu=clang++"],
            Some("clang++"),
        ),
        (
            &[
                "CXX_x86_64_unknown_linux_gnu=clang++",
                "CXX_x86_64-unknown-linux-gnu=g++-12",
            ],
            Some("g++-12"),
        ),
        (&["CXX=c++", "HOST_CXX=  "], Some("c++")),
        (&["CXX=", "TARGET_CXX=g++"], None),
    ];
    for (entries, want) in cases {
        let mut vars = given(entries);
        let got = tool_var(&mut vars, "CXX", LINUX, LINUX);
        assert_eq!(got.as_deref(), *want, "{entries:?}");
        if want.is_none() {
            let read = [
                "CXX_x86_64-unknown-linux-gnu",
                "CXX_x86_64_unknown_linux_gnu",
                "HOST_CXX",
                "CXX",
            ];
            assert_eq!(vars.read, strings(&read));
        }
    }
    // Cross compiling (never for a proc macro): TARGET_CXX, the target's own.
    let mut vars = given(&["HOST_CXX=g++", "TARGET_CXX=cross-g++"]);
    let got = tool_var(&mut vars, "CXX", LINUX, "aarch64-unknown-linux-gnu");
    assert_eq!(got.as_deref(), Some("cross-g++"));
    // The first set, even if empty.
    let mut vars = given(&["CXXSTDLIB=stdc++", "HOST_CXXSTDLIB="]);
    let got = first_var(&mut vars, "CXXSTDLIB", LINUX, LINUX);
    assert_eq!(got.as_deref(), Some(""));
}

#[test]
fn flags_variables_are_joined_from_the_most_general() {
    let cases: &[(&[&str], &[&str])] = &[
        (&[], &[]),
        (&["CXXFLAGS=-a  -b"], &["-a", "-b"]),
        (
            &[
                "CXXFLAGS_x86_64-unknown-linux-gnu=-d",
                "CXXFLAGS_x86_64_unknown_linux_gnu=-c",
                "HOST_CXXFLAGS=-b",
                "CXXFLAGS=-a",
                "TARGET_CXXFLAGS=-x",
            ],
            &["-a", "-b", "-c", "-d"],
        ),
        (&["CXXFLAGS=", "HOST_CXXFLAGS= -b "], &["-b"]),
    ];
    for (entries, want) in cases {
        let mut vars = given(entries);
        assert_eq!(
            flags_var(&mut vars, "CXXFLAGS", LINUX, LINUX),
            strings(want)
        );
    }
    let mut vars = given(&["CXXFLAGS=-a", "HOST_CXXFLAGS=-b", "TARGET_CXXFLAGS=-t"]);
    assert_eq!(
        flags_var(&mut vars, "CXXFLAGS", LINUX, "aarch64-unknown-linux-gnu"),
        strings(&["-a", "-t"])
    );
}

#[test]
fn only_the_users_variables_are_tracked() {
    let mut vars = cargo_vars(&[
        "OPT_LEVEL=2",
        "DEBUG=true",
        "NUM_JOBS=3",
        "CRATE_CC_NO_DEFAULTS=",
    ]);
    let s = vars::read_build(&mut vars).unwrap().settings;
    assert_eq!(
        (s.level.as_str(), s.debug, s.jobs, s.defaults),
        ("2", true, 3, false)
    );
    assert_eq!(vars.read, strings(&["CRATE_CC_NO_DEFAULTS"]));
    let mut vars = cargo_vars(&["OPT_LEVEL=fast"]);
    assert!(vars::read_build(&mut vars).is_err());
    for (value, debug) in [
        ("true", true),
        ("false", false),
        ("0", false),
        ("none", false),
        ("2", true),
    ] {
        assert_eq!(vars::is_debug(value), debug, "DEBUG={value}");
    }
}

#[test]
fn levels_and_defaults_of_each_family() {
    // family | OPT_LEVEL | DEBUG | defaults | Windows | the flags before CXXFLAGS
    let cases: &[(Family, &str, bool, bool, bool, &str)] = &[
        (Family::Gnu, "0", false, true, false, "-O0 -fPIC"),
        (Family::Gnu, "3", true, true, false, "-O3 -g -fPIC"),
        (Family::Gnu, "s", false, true, true, "-Os"),
        (Family::Gnu, "z", false, true, false, "-Os -fPIC"),
        (Family::Clang, "z", false, true, false, "-Oz -fPIC"),
        (Family::Clang, "1", true, true, false, "-O1 -g -fPIC"),
        (Family::Clang, "2", true, false, false, ""),
        (Family::Msvc, "0", false, true, true, "/Od /MD"),
        (Family::Msvc, "1", true, true, true, "/O1 /Z7 /MD"),
        (Family::Msvc, "s", false, true, true, "/O1 /MD"),
        (Family::Msvc, "z", false, true, true, "/O1 /MD"),
        (Family::Msvc, "2", false, true, true, "/O2 /MD"),
        (Family::Msvc, "3", false, false, true, ""),
    ];
    for &(family, level, debug, defaults, windows, before) in cases {
        let tools = toolchain("cxx", family, &["-user"]);
        let cmd = compile_command(
            &tools,
            &settings(level, debug, defaults, windows),
            "SRC",
            "U.cpp",
            "U.o",
            false,
        );
        let mut want = String::from("cxx ") + before;
        if !before.is_empty() {
            want += " ";
        }
        want += if family == Family::Msvc {
            "-user /I SRC /nologo /std:c++20 /GR- /D_HAS_EXCEPTIONS=0 /utf-8 /c U.cpp /FoU.o"
        } else {
            "-user -I SRC -std=c++20 -fno-exceptions -fno-rtti -fvisibility=hidden -c U.cpp -o U.o"
        };
        assert_eq!(shown(&cmd), want, "{family:?} {level}");
    }
    let tools = toolchain("sccache clang++ -m64", Family::Clang, &[]);
    let cmd = compile_command(
        &tools,
        &settings("0", false, true, false),
        "S",
        "u",
        "o",
        true,
    );
    assert_eq!(
        shown(&cmd),
        "sccache clang++ -m64 -O0 -fPIC -I S -std=c++20 -fno-exceptions -fno-rtti \
         -fvisibility=hidden -Wfatal-errors -c u -o o"
    );
}

#[test]
fn rustcs_path_mappings_and_the_builds_own() {
    let maps = |rustflags: &str, trim: bool| {
        let got = vars::path_maps(
            rustflags,
            trim,
            "/home/me/co/pkg",
            "/tmp/t/out",
            "pkg-1.0.0",
        );
        let pairs: Vec<String> = got
            .iter()
            .map(|(from, to)| format!("{from}={to}"))
            .collect();
        pairs.join(" ")
    };
    let own = "/home/me/co/pkg=pkg-1.0.0 /tmp/t/out=pkg-1.0.0/out";
    // rustc's flags (0x1f between words) | cargo trims paths | the mappings
    let cases: &[(&str, bool, &str)] = &[
        ("", false, ""),
        ("-Cdebuginfo=2\x1f--cfg\x1fx", false, ""),
        ("", true, own),
        // Both spellings, in order; split at the last `=`, as rustc splits.
        (
            "--remap-path-prefix=/home/me/co=/src\x1f-g\x1f--remap-path-prefix\x1f/tmp/t=/t",
            false,
            "/home/me/co=/src /tmp/t=/t",
        ),
        // A mapping of another folder still leaves none of the build's own paths.
        (
            "--remap-path-prefix=/opt/x=/x",
            false,
            "/opt/x=/x /home/me/co/pkg=pkg-1.0.0 /tmp/t/out=pkg-1.0.0/out",
        ),
        // A prefix covers whole path components only, as rustc's does.
        (
            "--remap-path-prefix=/home/me/c=/c",
            false,
            "/home/me/c=/c /home/me/co/pkg=pkg-1.0.0 /tmp/t/out=pkg-1.0.0/out",
        ),
        // The compilers' -ffile-prefix-map splits at the first `=`: such a mapping is left out.
        ("--remap-path-prefix=/a=b=/c", true, own),
        // No `=`: rustc rejects it, and it maps nothing.
        ("--remap-path-prefix=/a", false, ""),
    ];
    for &(rustflags, trim, want) in cases {
        assert_eq!(maps(rustflags, trim), want, "{rustflags:?} trim={trim}");
    }
    for (value, trims) in [
        ("", false),
        ("none", false),
        ("diagnostics", false),
        ("all", true),
        ("object", true),
        ("diagnostics,macro", true),
    ] {
        assert_eq!(
            vars::trims_objects(value),
            trims,
            "CARGO_TRIM_PATHS={value}"
        );
    }

    // Given to g++ and clang after the defaults and before the user's flags, so that a mapping
    // of the user's own wins; cl has no such flag.
    let mut with_maps = settings("0", true, true, false);
    with_maps.path_maps = vec![(String::from("/a"), String::from("/b"))];
    let cmd = compile_command(
        &toolchain("g++", Family::Gnu, &["-user"]),
        &with_maps,
        "S",
        "u",
        "o",
        false,
    );
    assert!(shown(&cmd).starts_with("g++ -O0 -g -fPIC -ffile-prefix-map=/a=/b -user -I S "));
    let msvc = toolchain("cl", Family::Msvc, &[]);
    let cmd = compile_command(&msvc, &with_maps, "S", "u", "o", false);
    assert!(!shown(&cmd).contains("/a"), "{}", shown(&cmd));
}

#[test]
fn compilers_and_their_wrappers() {
    // CXX | RUSTC_WRAPPER | wrapper, program, words | family
    let cases: &[(&str, &str, &str, Family)] = &[
        ("g++", "", "| g++ |", Family::Gnu),
        ("  g++  -m64 ", "", "| g++ | -m64", Family::Gnu),
        ("ccache g++", "", "ccache | g++ |", Family::Gnu),
        (
            "sccache c++ -funsigned-char",
            "",
            "sccache | c++ | -funsigned-char",
            Family::Gnu,
        ),
        (
            "/opt/bin/buildcache clang++-14",
            "",
            "/opt/bin/buildcache | clang++-14 |",
            Family::Clang,
        ),
        ("ccache", "", "| ccache |", Family::Gnu),
        ("c++", "sccache", "sccache | c++ |", Family::Gnu),
        (
            "clang++",
            "/usr/bin/sccache",
            "/usr/bin/sccache | clang++ |",
            Family::Clang,
        ),
        (
            "c++",
            "/opt/cachepot.exe",
            "/opt/cachepot.exe | c++ |",
            Family::Gnu,
        ),
        ("c++", "buildcache", "buildcache | c++ |", Family::Gnu),
        ("ccache g++", "sccache", "ccache | g++ |", Family::Gnu),
        ("c++", "clippy-driver", "| c++ |", Family::Gnu),
        ("c++", "ccache", "| c++ |", Family::Gnu),
        ("cl.exe", "", "| cl.exe |", Family::Msvc),
        ("sccache cl", "", "sccache | cl |", Family::Msvc),
        ("clang-cl.exe", "", "| clang-cl.exe |", Family::Msvc),
        ("CL.EXE", "", "| CL.EXE |", Family::Msvc),
        (
            "x86_64-w64-mingw32-g++",
            "",
            "| x86_64-w64-mingw32-g++ |",
            Family::Gnu,
        ),
    ];
    for &(cxx, rustc_wrapper, want, family) in cases {
        let tool = with_cache_wrapper(parse_tool(cxx, false), rustc_wrapper);
        let got = format!(
            "{}{}| {} |{}",
            tool.wrapper,
            if tool.wrapper.is_empty() { "" } else { " " },
            tool.program,
            tool.args
                .iter()
                .map(|arg| format!(" {arg}"))
                .collect::<String>()
        );
        assert_eq!(got, want, "CXX={cxx:?} RUSTC_WRAPPER={rustc_wrapper:?}");
        assert_eq!(Family::of_compiler(&tool.program), family, "CXX={cxx:?}");
    }
    // A path that names a file is taken whole.
    let tool = parse_tool(" /opt/my tools/g++ ", true);
    assert_eq!(
        (tool.wrapper.as_str(), tool.program.as_str()),
        ("", "/opt/my tools/g++")
    );
    assert!(tool.args.is_empty());
}

#[test]
fn the_default_compiler_tries_clang_first_on_unix_hosts_but_macos() {
    for (defaulted, os, tries) in [
        (true, "linux", true),
        (true, "freebsd", true),
        (true, "macos", false),
        (true, "windows", false),
        (false, "linux", false),
    ] {
        assert_eq!(
            tools::tries_clang_first(defaulted, os),
            tries,
            "{defaulted} {os}"
        );
    }
    // Only a trial that stopped at the check in every failed unit is an older compiler.
    let check = "u.cpp:2:2: fatal error: \"not clang 14 or newer\"";
    let unknown = "clang: error: unknown argument: '-fconcepts-diagnostics-depth=3'";
    for (failures, older) in [
        (&[check][..], true),
        (&[check, check][..], true),
        (&[unknown][..], false),
        (&[check, unknown][..], false),
    ] {
        assert_eq!(
            tools::is_not_new_clang(&strings(failures)),
            older,
            "{failures:?}"
        );
    }
}

#[test]
fn without_the_defaults_the_link_needs_a_pic_flag_of_the_users() {
    // CXX | CXXFLAGS | CRATE_CC_NO_DEFAULTS | Windows | -fPIC missing
    let cases: &[(&str, &[&str], bool, bool, bool)] = &[
        ("g++", &[], false, false, false),
        ("g++", &["-O2"], true, false, true),
        ("g++", &["-O2", "-fPIC"], true, false, false),
        ("g++", &["-fpic"], true, false, false),
        ("g++ -fPIC", &[], true, false, false),
        ("g++", &["-fPIE"], true, false, true),
        ("x86_64-w64-mingw32-g++", &[], true, true, false),
        ("cl.exe", &[], true, true, false),
    ];
    for &(cxx, flags, no_defaults, windows, lacks) in cases {
        let tools = toolchain(cxx, Family::of_compiler(cxx), flags);
        let settings = settings("0", false, !no_defaults, windows);
        assert_eq!(
            tools::lacks_pic(&tools, &settings),
            lacks,
            "{cxx} {flags:?}"
        );
    }
}

#[test]
fn the_plan_takes_every_source() {
    let files = strings(&["a/one.cpp", "b/two.cpp", "lib/three.cpp", "syntax/four.cpp"]);
    // units | sources of each unit, `|` between units
    let cases: &[(&[(&str, &[&str])], &str)] = &[
        (
            &[("all", &[""])],
            "a/one.cpp b/two.cpp lib/three.cpp syntax/four.cpp",
        ),
        (
            &[("syntax", &["syntax/", "b/"]), ("rest", &[""])],
            "b/two.cpp syntax/four.cpp | a/one.cpp lib/three.cpp",
        ),
    ];
    for (units, want) in cases {
        check_units(&files, units).unwrap();
        let got: Vec<String> = (0..units.len())
            .map(|u| unit_sources(&files, units, u).join(" "))
            .collect();
        assert_eq!(got.join(" | "), *want);
        let first = want.split(' ').next().unwrap();
        let text = unit_text(&unit_sources(&files, units, 0), false);
        assert!(
            text.starts_with(&format!("#include \"{first}\"\n")),
            "{text}"
        );
        assert!(unit_text(&unit_sources(&files, units, 0), true).starts_with(CLANG_CHECK));
    }
    // What a unit's folder that holds nothing, or a source no unit takes, fails with.
    let err = check_units(&files, &[("x", &["x/"]), ("all", &[""])])
        .err()
        .unwrap();
    assert_eq!(
        err,
        "the unit `x` of UNITS in build_script/plan.rs has no source"
    );
    let err = check_units(&files, &[("a", &["a/"])]).err().unwrap();
    assert_eq!(
        err,
        "no unit of UNITS in build_script/plan.rs takes `b/two.cpp`"
    );
}

#[test]
fn the_plan_file_and_the_archive() {
    let files = strings(&["a/one.cpp", "syntax/two.cpp"]);
    check_units(&files, UNITS).unwrap();
    let tools = toolchain("sccache clang++", Family::Clang, &[]);
    let mut text = plan::header(&tools);
    let cmd = compile_command(
        &tools,
        &settings("0", false, true, false),
        "S",
        "u.cpp",
        "u.o",
        false,
    );
    for u in 0..UNITS.len() {
        plan::add_unit(&mut text, u, &unit_sources(&files, UNITS, u), "0", &cmd);
    }
    assert!(text.starts_with("family\tclang\ncompiler\tsccache\tclang++\nunit\t"));
    assert!(text.contains("\t0\nsource\ta/one.cpp\n"));
    assert!(text.contains(
        "command\tsccache\tclang++\t-O0\t-fPIC\t-I\tS\t-std=c++20\t-fno-exceptions\t-fno-rtti\t\
         -fvisibility=hidden\t-c\tu.cpp\t-o\tu.o\n"
    ));

    let objects = strings(&["x.o", "y.o"]);
    let cmd = archive_command(&tools, "lib.a", &objects, false);
    assert_eq!(
        (shown(&cmd), cmd.env.len()),
        (String::from("ar crsD lib.a x.o y.o"), 0)
    );
    let cmd = archive_command(
        &tools,
        "lib.a",
        &objects,
        tools::is_apple("aarch64-apple-darwin"),
    );
    assert_eq!(shown(&cmd), "ar crs lib.a x.o y.o");
    assert_eq!(
        cmd.env,
        vec![(String::from("ZERO_AR_DATE"), String::from("1"))]
    );
    assert!(!tools::is_apple(LINUX));
    let msvc = toolchain("cl.exe", Family::Msvc, &[]);
    let cmd = archive_command(&msvc, "C:\\o\\v.lib", &objects, false);
    assert_eq!(shown(&cmd), "lib.exe /NOLOGO /OUT:C:\\o\\v.lib x.o y.o");
}

#[test]
fn compiler_messages_become_cargo_warnings() {
    let messages = "vantor_core.cpp\nsrc/a.cpp:3:1: warning: unused\n\n   3 | int x;  \n";
    assert_eq!(
        warning_lines(messages, "vantor_core.cpp"),
        "cargo:warning=src/a.cpp:3:1: warning: unused\ncargo:warning=   3 | int x;\n"
    );
    assert_eq!(warning_lines("", "u.cpp"), "");
}
