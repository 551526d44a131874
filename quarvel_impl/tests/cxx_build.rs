//! The build logic of build/cxx.rs (which compiler, which flags, which
//! archiver, which runtime) for the platforms and settings users build with,
//! on fake `PATH` folders and a fake Visual Studio layout.

#[allow(dead_code)]
#[path = "../build/cxx.rs"]
mod cxx;

use cxx::{Env, Family, Library, Plan, Runtime};
use std::fs;
use std::path::{Path, PathBuf};
use std::sync::atomic::{AtomicUsize, Ordering};

/// A folder of its own under the system's temporary folder, removed on drop.
struct Scratch(PathBuf);

impl Scratch {
    fn new() -> Scratch {
        static NEXT: AtomicUsize = AtomicUsize::new(0);
        let n = NEXT.fetch_add(1, Ordering::Relaxed);
        let dir = std::env::temp_dir().join(format!("quarvel-cxx-{}-{n}", std::process::id()));
        let _ = fs::remove_dir_all(&dir);
        fs::create_dir_all(&dir).unwrap();
        Scratch(dir)
    }

    /// Creates the files (with their folders) and returns the first's path.
    fn files(&self, names: &[&str]) -> PathBuf {
        for name in names {
            let file = self.0.join(name);
            fs::create_dir_all(file.parent().unwrap()).unwrap();
            fs::write(&file, "").unwrap();
        }
        self.0.join(names[0])
    }
}

impl Drop for Scratch {
    fn drop(&mut self) {
        let _ = fs::remove_dir_all(&self.0);
    }
}

fn library() -> Library {
    Library {
        name: "demo",
        sources: vec![PathBuf::from("/src/a.cpp")],
        include_dirs: vec![PathBuf::from("/inc")],
        out_dir: PathBuf::from("/out"),
        opt: cxx::Opt {
            gcc: "-O1",
            clang: "-O0",
            msvc: "/O2",
        },
        max_units: 1,
    }
}

/// An environment for `triple` (as host and target) with `vars` set and
/// `programs` in one `PATH` folder, `bin`, of the scratch folder.
fn env(scratch: &Scratch, triple: &str, vars: &[(&str, &str)], programs: &[&str]) -> Env {
    let bin = scratch.0.join("bin");
    fs::create_dir_all(&bin).unwrap();
    for program in programs {
        fs::write(bin.join(program), "").unwrap();
    }
    let mut all = vec![
        ("TARGET".to_owned(), triple.to_owned()),
        ("HOST".to_owned(), triple.to_owned()),
        ("CARGO_PKG_NAME".to_owned(), "demo-crate".to_owned()),
    ];
    for (name, value) in vars {
        all.push(((*name).to_owned(), (*value).to_owned()));
    }
    Env {
        vars: all,
        path: vec![bin],
        visual_studio: None,
        windows_kits: None,
    }
}

fn family_name(family: Family) -> &'static str {
    match family {
        Family::Gcc => "gcc",
        Family::Clang => "clang",
        Family::Msvc => "msvc",
        Family::ClangCl => "clang-cl",
        Family::Other => "other",
    }
}

fn runtime_name(runtime: Runtime) -> String {
    match runtime {
        Runtime::Nothing => "nothing".to_owned(),
        Runtime::Shared(name) => format!("shared {name}"),
        Runtime::Static(name) => format!("static {name}"),
    }
}

fn file_name(path: &Path) -> String {
    path.file_name().unwrap().to_string_lossy().into_owned()
}

/// One line that says what a plan decided: compiler file, its leading
/// arguments, family, flags, archiver file, archive file and runtime.
fn summary(plan: &Plan) -> String {
    let mut compiler = file_name(&plan.compiler.program);
    for arg in &plan.compiler.args {
        compiler = format!("{compiler} {arg}");
    }
    format!(
        "{compiler} [{}] {} | {} {} | {}",
        family_name(plan.family),
        plan.flags.join(" "),
        file_name(&plan.archiver.program),
        file_name(&plan.archive),
        runtime_name(plan.runtime)
    )
}

const LINUX: &str = "x86_64-unknown-linux-gnu";
const GNU_FLAGS: &str = "-std=c++20 -fPIC -O1 -DNDEBUG -I/inc";

/// A platform or setting, and what the plan for it must be (see `summary`).
struct Case {
    name: &'static str,
    triple: &'static str,
    vars: &'static [(&'static str, &'static str)],
    programs: &'static [&'static str],
    expected: &'static str,
}

const CASES: &[Case] = &[
    Case {
        name: "Linux, nothing set: c++ first",
        triple: LINUX,
        vars: &[],
        programs: &["c++", "g++", "clang++", "ar"],
        expected: "c++ [other] -std=c++20 -fPIC -O1 -DNDEBUG -I/inc | ar libdemo.a | shared stdc++",
    },
    Case {
        name: "Linux without c++: g++, then clang++",
        triple: LINUX,
        vars: &[],
        programs: &["clang++", "g++", "ar"],
        expected: "g++ [gcc] -std=c++20 -fPIC -O1 -DNDEBUG -I/inc | ar libdemo.a | shared stdc++",
    },
    Case {
        name: "Linux clang",
        triple: LINUX,
        vars: &[("CXX", "clang++")],
        programs: &["clang++", "ar"],
        expected: "clang++ [clang] -std=c++20 -fPIC -O0 -DNDEBUG -I/inc | ar libdemo.a | shared stdc++",
    },
    Case {
        name: "clang with libc++",
        triple: LINUX,
        vars: &[("CXX", "clang++"), ("CXXFLAGS", "-stdlib=libc++")],
        programs: &["clang++", "ar"],
        expected: "clang++ [clang] -std=c++20 -fPIC -O0 -DNDEBUG -I/inc -stdlib=libc++ | ar libdemo.a | shared c++",
    },
    Case {
        name: "Apple clang: libc++, also under the name g++",
        triple: "aarch64-apple-darwin",
        vars: &[("CXX", "g++")],
        programs: &["g++", "ar"],
        expected: "g++ [clang] -std=c++20 -fPIC -O0 -DNDEBUG -I/inc | ar libdemo.a | shared c++",
    },
    Case {
        name: "a real g++ on macOS: libstdc++",
        triple: "x86_64-apple-darwin",
        vars: &[("CXX", "g++-13")],
        programs: &["g++-13", "ar"],
        expected: "g++-13 [gcc] -std=c++20 -fPIC -O1 -DNDEBUG -I/inc | ar libdemo.a | shared stdc++",
    },
    Case {
        name: "FreeBSD: c++ is the base system's clang",
        triple: "x86_64-unknown-freebsd",
        vars: &[],
        programs: &["c++", "ar"],
        expected: "c++ [clang] -std=c++20 -fPIC -O0 -DNDEBUG -I/inc | ar libdemo.a | shared c++",
    },
    Case {
        name: "mingw g++: no -fPIC, libstdc++ linked statically",
        triple: "x86_64-pc-windows-gnu",
        vars: &[("CXX", "x86_64-w64-mingw32-g++")],
        programs: &["x86_64-w64-mingw32-g++.exe", "ar.exe"],
        expected: "x86_64-w64-mingw32-g++.exe [gcc] -std=c++20 -O1 -DNDEBUG -I/inc | ar.exe libdemo.a | static stdc++",
    },
    Case {
        name: "a wrapper in CXX",
        triple: LINUX,
        vars: &[("CXX", "ccache g++")],
        programs: &["ccache", "g++", "ar"],
        expected: "ccache g++ [gcc] -std=c++20 -fPIC -O1 -DNDEBUG -I/inc | ar libdemo.a | shared stdc++",
    },
    Case {
        name: "a wrapper and clang",
        triple: LINUX,
        vars: &[("CXX", "sccache clang++")],
        programs: &["sccache", "ar"],
        expected: "sccache clang++ [clang] -std=c++20 -fPIC -O0 -DNDEBUG -I/inc | ar libdemo.a | shared stdc++",
    },
    Case {
        name: "HOST_CXX over a cross CXX (a proc-macro is built for the host)",
        triple: LINUX,
        vars: &[("CXX", "aarch64-linux-gnu-g++"), ("HOST_CXX", "g++"), ("CXXFLAGS", "-march=armv8-a"), ("HOST_CXXFLAGS", "-O0")],
        programs: &["g++", "aarch64-linux-gnu-g++", "ar"],
        expected: "g++ [gcc] -std=c++20 -fPIC -O1 -DNDEBUG -I/inc -O0 | ar libdemo.a | shared stdc++",
    },
    Case {
        name: "CXX_<triple> over HOST_CXX",
        triple: LINUX,
        vars: &[("CXX_x86_64_unknown_linux_gnu", "clang++"), ("HOST_CXX", "g++")],
        programs: &["g++", "clang++", "ar"],
        expected: "clang++ [clang] -std=c++20 -fPIC -O0 -DNDEBUG -I/inc | ar libdemo.a | shared stdc++",
    },
    Case {
        name: "-flto in CXXFLAGS is turned off again after it",
        triple: LINUX,
        vars: &[("CXXFLAGS", "-O2 -flto=auto")],
        programs: &["c++", "ar"],
        expected: "c++ [other] -std=c++20 -fPIC -O1 -DNDEBUG -I/inc -O2 -flto=auto -fno-lto | ar libdemo.a | shared stdc++",
    },
    Case {
        name: "an archiver from AR, with a wrapper",
        triple: LINUX,
        vars: &[("AR", "env llvm-ar")],
        programs: &["c++", "env"],
        expected: "c++ [other] -std=c++20 -fPIC -O1 -DNDEBUG -I/inc | env libdemo.a | shared stdc++",
    },
    Case {
        name: "only llvm-ar",
        triple: LINUX,
        vars: &[],
        programs: &["c++", "llvm-ar"],
        expected: "c++ [other] -std=c++20 -fPIC -O1 -DNDEBUG -I/inc | llvm-ar libdemo.a | shared stdc++",
    },
    Case {
        name: "clang-cl: MSVC flags, llvm-lib, no runtime of ours",
        triple: "x86_64-pc-windows-msvc",
        vars: &[("CXXFLAGS", "-flto")],
        programs: &["clang-cl.exe", "clang++.exe", "llvm-lib.exe"],
        expected: "clang-cl.exe [clang-cl] /nologo /std:c++20 /EHsc /MD /Od /DNDEBUG /utf-8 /I/inc -flto -fno-lto \
             | llvm-lib.exe demo.lib | nothing",
    },
    Case {
        name: "clang++ for an MSVC target: the DLL runtime, as clang-cl's /MD",
        triple: "x86_64-pc-windows-msvc",
        vars: &[],
        programs: &["clang++.exe", "llvm-lib.exe"],
        expected: "clang++.exe [clang] -std=c++20 -O0 -DNDEBUG -D_MT -D_DLL -Xclang --dependent-lib=msvcrt -I/inc \
             | llvm-lib.exe demo.lib | nothing",
    },
    Case {
        name: "cl.exe of a developer prompt, /GL turned off again",
        triple: "x86_64-pc-windows-msvc",
        vars: &[("VCToolsInstallDir", "C:\\VC\\Tools\\MSVC\\14.38"), ("CXXFLAGS", "/GL")],
        programs: &["cl.exe", "lib.exe", "clang-cl.exe"],
        expected: "cl.exe [msvc] /nologo /std:c++20 /EHsc /MD /O2 /DNDEBUG /utf-8 /I/inc /GL /GL- \
             | lib.exe demo.lib | nothing",
    },
];

#[test]
fn plans_for_the_platforms_and_settings_users_build_with() {
    for case in CASES {
        let scratch = Scratch::new();
        let env = env(&scratch, case.triple, case.vars, case.programs);
        let plan = cxx::plan(&library(), &env).unwrap_or_else(|e| panic!("{}: {e}", case.name));
        assert_eq!(summary(&plan), case.expected, "{}", case.name);
    }
}

/// `c++` as a link to the real compiler (Debian's alternatives, Homebrew):
/// the family, and with it the optimisation flag, is that of the compiler
/// it links to; a `c++` that is no link stays of unknown make.
#[cfg(unix)]
#[test]
fn a_cxx_link_takes_the_family_of_the_compiler_it_names() {
    for (real, expected) in [
        ("x86_64-linux-gnu-g++-12", "c++ [gcc] -std=c++20 -fPIC -O1"),
        ("clang++-14", "c++ [clang] -std=c++20 -fPIC -O0"),
        ("icpx", "c++ [other] -std=c++20 -fPIC -O1"),
    ] {
        let scratch = Scratch::new();
        let compiler = scratch.files(&[real]);
        let env = env(&scratch, LINUX, &[], &["ar"]);
        std::os::unix::fs::symlink(&compiler, env.path[0].join("c++")).unwrap();
        let plan = cxx::plan(&library(), &env).unwrap();
        assert!(
            summary(&plan).starts_with(expected),
            "{real}: {}",
            summary(&plan)
        );
        let env = self::env(&scratch, LINUX, &[("CXX", "c++")], &["ar"]);
        let plan = cxx::plan(&library(), &env).unwrap();
        assert!(
            summary(&plan).starts_with(expected),
            "CXX, {real}: {}",
            summary(&plan)
        );
    }
}

#[test]
fn a_build_for_another_target_reads_target_cxx_not_host_cxx() {
    let scratch = Scratch::new();
    let mut env = env(
        &scratch,
        LINUX,
        &[("HOST_CXX", "g++"), ("TARGET_CXX", "aarch64-linux-gnu-g++")],
        &["g++", "aarch64-linux-gnu-g++", "ar"],
    );
    env.vars[0].1 = "aarch64-unknown-linux-gnu".to_owned();
    let plan = cxx::plan(&library(), &env).unwrap();
    assert_eq!(file_name(&plan.compiler.program), "aarch64-linux-gnu-g++");
    assert!(plan
        .rerun_vars
        .contains(&"CXX_aarch64_unknown_linux_gnu".to_owned()));
    assert!(plan.rerun_vars.contains(&"TARGET_CXXFLAGS".to_owned()));
}

/// A Visual Studio installation and a Windows SDK laid out as their
/// installers do, with an older SDK and a folder that is no SDK beside.
fn visual_studio(scratch: &Scratch) -> (PathBuf, PathBuf) {
    let vs = scratch.0.join("VS");
    let kits = scratch.0.join("Kits");
    scratch.files(&[
        "VS/VC/Auxiliary/Build/Microsoft.VCToolsVersion.default.txt",
        "VS/VC/Tools/MSVC/14.38.33130/bin/HostX64/x64/cl.exe",
        "VS/VC/Tools/MSVC/14.38.33130/bin/HostX64/x64/lib.exe",
        "VS/VC/Tools/MSVC/14.38.33130/bin/HostARM64/arm64/cl.exe",
        "VS/VC/Tools/MSVC/14.38.33130/bin/HostARM64/arm64/lib.exe",
        "VS/VC/Tools/MSVC/14.38.33130/include/vector",
        "VS/VC/Tools/MSVC/14.30.30705/bin/HostX64/x64/cl.exe",
        "Kits/Include/10.0.9600.0/ucrt/stdio.h",
        "Kits/Include/10.0.22621.0/ucrt/stdio.h",
        "Kits/Include/10.0.22621.0/um/windows.h",
        "Kits/Include/10.0.22621.0/shared/sdkddkver.h",
        "Kits/Include/wdf/kmdf.h",
    ]);
    fs::write(
        vs.join("VC/Auxiliary/Build/Microsoft.VCToolsVersion.default.txt"),
        "14.38.33130\r\n",
    )
    .unwrap();
    (vs, kits)
}

#[test]
fn msvc_is_found_through_the_visual_studio_layout_from_a_plain_prompt() {
    for (triple, bin) in [
        ("x86_64-pc-windows-msvc", "HostX64/x64"),
        ("aarch64-pc-windows-msvc", "HostARM64/arm64"),
    ] {
        let scratch = Scratch::new();
        let (vs, kits) = visual_studio(&scratch);
        let mut env = env(&scratch, triple, &[], &["clang-cl.exe"]);
        env.visual_studio = Some(vs.clone());
        env.windows_kits = Some(kits.clone());
        let plan = cxx::plan(&library(), &env).unwrap();
        let tools = vs.join("VC/Tools/MSVC/14.38.33130");
        assert_eq!(
            plan.compiler.program,
            tools.join("bin").join(bin).join("cl.exe"),
            "{triple}"
        );
        let sdk = kits.join("Include/10.0.22621.0");
        let include = format!(
            "{};{};{};{}",
            tools.join("include").display(),
            sdk.join("ucrt").display(),
            sdk.join("um").display(),
            sdk.join("shared").display()
        );
        assert_eq!(
            plan.compiler.env,
            vec![("INCLUDE".to_owned(), include)],
            "{triple}"
        );
        assert_eq!(family_name(plan.family), "msvc");
        assert_eq!(runtime_name(plan.runtime), "nothing");
        assert_eq!(file_name(&plan.archive), "demo.lib");
        assert_eq!(
            plan.archiver.program,
            tools.join("bin").join(bin).join("lib.exe")
        );
        let source = Path::new("/out/demo_0.cpp");
        let object = Path::new("/out/demo_0.obj");
        let args: Vec<String> = cxx::compile_args(&plan, source, object)
            .iter()
            .map(|a| a.to_string_lossy().into_owned())
            .collect();
        assert_eq!(
            args[args.len() - 3..],
            ["/c", "/out/demo_0.cpp", "/Fo/out/demo_0.obj"]
        );
        let archive: Vec<String> = cxx::archive_args(&plan, &[object.to_path_buf()])
            .iter()
            .map(|a| a.to_string_lossy().into_owned())
            .collect();
        let out = format!("/OUT:{}", plan.archive.display());
        assert_eq!(archive, ["/nologo", out.as_str(), "/out/demo_0.obj"]);
    }
}

#[test]
fn an_explicit_cl_outside_a_developer_prompt_gets_the_include_folders() {
    let scratch = Scratch::new();
    let (vs, kits) = visual_studio(&scratch);
    let mut env = env(
        &scratch,
        "x86_64-pc-windows-msvc",
        &[("CXX", "cl")],
        &["cl.exe", "lib.exe"],
    );
    env.visual_studio = Some(vs);
    env.windows_kits = Some(kits);
    let plan = cxx::plan(&library(), &env).unwrap();
    assert_eq!(file_name(&plan.compiler.program), "cl.exe");
    assert_eq!(plan.compiler.env[0].0, "INCLUDE");
    assert!(plan.compiler.env[0].1.contains("10.0.22621.0"));
}

#[test]
fn gnu_style_command_lines() {
    let scratch = Scratch::new();
    let env = env(&scratch, LINUX, &[("CXX", "ccache g++")], &["ccache", "ar"]);
    let plan = cxx::plan(&library(), &env).unwrap();
    let compile: Vec<String> =
        cxx::compile_args(&plan, Path::new("/out/u.cpp"), Path::new("/out/u.o"))
            .iter()
            .map(|a| a.to_string_lossy().into_owned())
            .collect();
    assert_eq!(
        compile.join(" "),
        format!("{GNU_FLAGS} -c /out/u.cpp -o /out/u.o")
    );
    let archive: Vec<String> = cxx::archive_args(&plan, &[PathBuf::from("/out/u.o")])
        .iter()
        .map(|a| a.to_string_lossy().into_owned())
        .collect();
    assert_eq!(archive.join(" "), "crs /out/libdemo.a /out/u.o");
}

#[test]
fn a_missing_compiler_is_one_message_with_what_was_tried_and_what_to_install() {
    type Case = (
        &'static str,
        &'static [(&'static str, &'static str)],
        &'static [&'static str],
    );
    let cases: &[Case] = &[
        (
            LINUX,
            &[("CXX", "/usr/bin/g++-99")],
            &["tried: CXX=/usr/bin/g++-99 (not found)", "Debian/Ubuntu: sudo apt-get install g++", "Fedora: sudo dnf install gcc-c++"],
        ),
        (LINUX, &[], &["tried: CXX (not set), then c++, g++, clang++ on PATH (none found)"]),
        (LINUX, &[("CXX", "ccache g++")], &["tried: CXX=ccache g++ (not found)"]),
        ("aarch64-apple-darwin", &[], &["macOS: xcode-select --install"]),
        (
            "x86_64-pc-windows-msvc",
            &[],
            &["cl.exe (no developer prompt, no Visual Studio with C++ tools found), clang-cl, clang++ on PATH", "Build Tools"],
        ),
        ("x86_64-pc-windows-gnu", &[], &["MSYS2"]),
    ];
    for (triple, vars, wanted) in cases {
        let scratch = Scratch::new();
        let message = match cxx::plan(&library(), &env(&scratch, triple, vars, &["ar"])) {
            Ok(plan) => panic!("{triple}: found {}", summary(&plan)),
            Err(message) => message,
        };
        assert!(
            message.starts_with("error: demo-crate needs a C++20 compiler"),
            "{message}"
        );
        for part in *wanted {
            assert!(
                message.contains(part),
                "{triple}: no `{part}` in:\n{message}"
            );
        }
        assert!(message.lines().count() <= 6, "{message}");
    }
}

#[test]
fn compilers_too_old_for_cxx20_are_named() {
    let cases = [
        ("g++ (Debian 10.2.1-6) 10.2.1 20210110\nCopyright (C) 2020 Free Software Foundation, Inc.", Some("g++ 10.2.1")),
        ("g++ (Debian 10.2.1-6) 10.2.1\nCopyright (C) 2020 Free Software Foundation, Inc.", Some("g++ 10.2.1")),
        ("g++ (Debian 12.2.0-14) 12.2.0\nCopyright (C) 2022 Free Software Foundation, Inc.", None),
        ("x86_64-w64-mingw32-g++ (GCC) 12-posix\nCopyright (C) 2022 Free Software Foundation, Inc.", None),
        ("Debian clang version 11.0.1-2\nTarget: x86_64-pc-linux-gnu", Some("clang 11.0.1")),
        ("Ubuntu clang version 13.0.1-2ubuntu2\nTarget: x86_64-pc-linux-gnu", None),
        ("Apple clang version 13.1.6 (clang-1316.0.21.2.5)\nTarget: arm64-apple-darwin21.6.0", Some("Apple clang 13.1.6")),
        ("Apple clang version 15.0.0 (clang-1500.1.0.2.5)", None),
        ("Microsoft (R) C/C++ Optimizing Compiler Version 19.29.30133 for x64", Some("MSVC 19.29.30133")),
        ("Microsoft (R) C/C++ Optimizing Compiler Version 19.38.33130 for x64", None),
        ("Intel(R) oneAPI DPC++/C++ Compiler 2024.0.0", None),
    ];
    for (text, expected) in cases {
        assert_eq!(cxx::too_old(text).as_deref(), expected, "{text}");
    }
}

#[test]
fn small_parsers() {
    let reg = "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows Kits\\Installed Roots\r\n    \
               KitsRoot10    REG_SZ    C:\\Program Files (x86)\\Windows Kits\\10\\\r\n\r\n";
    assert_eq!(
        cxx::kits_root_from_reg(reg),
        Some(PathBuf::from("C:\\Program Files (x86)\\Windows Kits\\10\\"))
    );
    assert_eq!(
        cxx::kits_root_from_reg("ERROR: The system was unable to find the specified registry key"),
        None
    );
    assert_eq!(
        cxx::first_line("\r\nC:\\VS\\2022\\BuildTools\r\n"),
        Some("C:\\VS\\2022\\BuildTools")
    );
    for (flag, msvc) in [
        ("-O0", "/Od"),
        ("-Og", "/O1"),
        ("-O1", "/O1"),
        ("-Os", "/O1"),
        ("-O2", "/O2"),
        ("-O3", "/O2"),
    ] {
        assert_eq!(cxx::msvc_opt_flag(flag), msvc);
    }
    for (value, word) in [
        ("g++", "g++"),
        ("ccache g++", "g++"),
        ("env CCACHE_DIR=/c ccache clang++ -m64", "clang++"),
    ] {
        assert_eq!(cxx::compiler_word(value), word);
    }
}
