#!/usr/bin/python3
"""Checks that a fresh machine gets everything the build loads, from the package list and from the .deb.

A green run on a developer's machine can hide a package that was installed by hand. This asks dpkg which
package owns every QML module the sources import and every library the built programs link, and checks
that scripts/packages.txt names it or pulls it in. It then checks the same for the .deb's Depends and what
the installed program loads: dpkg-shlibdeps sees linked libraries only, never a QML import.

Usage: packages_complete.py SOURCE_DIR BUILD_DIR [--list FILE]
"""
import argparse
import json
import os
import re
import subprocess
import sys

QT_QML = "/usr/lib/x86_64-linux-gnu/qt6/qml"
SCANNER = "/usr/lib/qt6/libexec/qmlimportscanner"
OWN_MODULE = re.compile(r"^Tarnwell")
IMPORT = re.compile(r"^\s*import\s+([A-Za-z][\w.]*)", re.M)


def listed(path):
    with open(path) as f:
        return [l.split("#")[0].strip() for l in f if l.split("#")[0].strip()]


def closure(pkgs):
    """The packages named and everything they pull in on this machine (Depends and PreDepends)."""
    names = [p.split(":")[0] for p in pkgs]
    out = subprocess.run(["apt-cache", "depends", "--recurse", "--installed", "--no-recommends", "--no-suggests",
                          "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *names],
                         capture_output=True, text=True, check=True).stdout
    have = set(names)
    for line in out.splitlines():
        line = line.strip()
        if not line:
            continue
        if ":" in line and line.split(":", 1)[0].lstrip("|") in ("Depends", "PreDepends"):
            dep = line.split(":", 1)[1].strip()
            if not dep.startswith("<"):
                have.add(dep.split(":")[0])
        elif not line.startswith("<"):
            have.add(line.split(":")[0])
    return have


def owners(paths):
    """Path -> owning package; the merged-/usr twin of each path is asked too."""
    variants = {}
    for p in paths:
        real = os.path.realpath(p)
        for cand in (p, real, p.replace("/usr/lib/", "/lib/", 1), real.replace("/usr/lib/", "/lib/", 1)):
            variants.setdefault(cand, p)
    r = subprocess.run(["dpkg", "-S", *variants], capture_output=True, text=True)
    found = {}
    for line in r.stdout.splitlines():
        pkg, _, path = line.partition(": ")
        if path in variants:
            found.setdefault(variants[path], pkg.split(",")[0].split(":")[0].strip())
    return found


def direct_imports(dirs):
    names = set()
    for d in dirs:
        for root, _, files in os.walk(d):
            for f in files:
                if f.endswith(".qml"):
                    with open(os.path.join(root, f), encoding="utf-8") as h:
                        names.update(IMPORT.findall(h.read()))
    return names


def qml_needs(dirs, problems):
    """qmldir path -> why, for every module the QML under dirs imports (with what those modules import)."""
    cmd = [SCANNER]
    for d in dirs:
        cmd += ["-rootPath", d]
    cmd += ["-importPath", QT_QML]
    scanned = json.loads(subprocess.run(cmd, capture_output=True, text=True, check=True).stdout or "[]")
    resolved = {}
    for e in scanned:
        if e.get("type") == "module" and e.get("path"):
            resolved[e["name"]] = e["path"]
    # Qt's style modules name platform styles of other systems; only what the sources import must resolve.
    for name in sorted(direct_imports(dirs)):
        if not OWN_MODULE.match(name) and not os.path.exists(os.path.join(resolved.get(name, "/nonexistent"), "qmldir")):
            problems.append(f"QML import {name} does not resolve on this machine (module not installed)")
    needs = {}
    for name, path in resolved.items():
        qmldir = os.path.join(path, "qmldir")
        if path.startswith("/usr/") and os.path.exists(qmldir):
            needs[qmldir] = "QML import " + name
            # A module's own dependencies are loaded with it, and qmllint needs their types; Debian's
            # packages do not always depend on the package that holds them.
            for dep in module_dependencies(qmldir):
                dep_qmldir = os.path.join(QT_QML, *dep.split("."), "qmldir")
                if os.path.exists(dep_qmldir):
                    needs[dep_qmldir] = f"QML module {dep}, which {name} depends on"
                else:
                    problems.append(f"QML module {dep}, which {name} depends on, is not installed")
    return needs


def module_dependencies(qmldir):
    deps = []
    with open(qmldir) as f:
        for line in f:
            words = line.split()
            if len(words) >= 2 and words[0] in ("depends", "import"):
                deps.append(words[1])
    return deps


def elf_files(build):
    for root, dirs, files in os.walk(build):
        dirs[:] = [d for d in dirs if d != "CMakeFiles" and not d.startswith(".")]
        for f in files:
            path = os.path.join(root, f)
            if os.path.islink(path):
                continue
            try:
                with open(path, "rb") as h:
                    if h.read(4) == b"\x7fELF":
                        yield path
            except OSError:
                pass


def linked_needs(paths, build, problems):
    needs = {}
    for path in paths:
        r = subprocess.run(["ldd", path], capture_output=True, text=True)
        for line in r.stdout.splitlines():
            if "not found" in line:
                problems.append(f"{os.path.relpath(path, build)} links {line.split()[0]}, which is not installed")
            elif "=>" in line:
                lib = line.split("=>")[1].strip().split(" ")[0]
                if lib.startswith(("/usr/", "/lib")):
                    needs.setdefault(lib, "linked by " + os.path.relpath(path, build))
    return needs


def deb_depends(build):
    """The Depends the build's .deb is given by hand (CPack), alternatives included."""
    with open(os.path.join(build, "CPackConfig.cmake")) as f:
        m = re.search(r'set\(CPACK_DEBIAN_PACKAGE_DEPENDS "([^"]*)"\)', f.read())
    if not m:
        return []
    names = []
    for item in m.group(1).split(","):
        for alt in item.split("|"):
            name = alt.strip().split(" ")[0]
            if name:
                names.append(name)
    return names


def missing_from(have, needs):
    missing = {}
    unowned = []
    found = owners(needs)
    for path, why in needs.items():
        pkg = found.get(path)
        if pkg is None:
            unowned.append(f"{path} ({why}) belongs to no package")
        elif pkg not in have:
            missing.setdefault(pkg, set()).add(why)
    return missing, unowned


def report(title, missing):
    for pkg, why in sorted(missing.items()):
        print(f"{title}: {pkg} ({'; '.join(sorted(why)[:3])})")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("source")
    ap.add_argument("build")
    ap.add_argument("--list", help="the package list to check (default: SOURCE/scripts/packages.txt)")
    a = ap.parse_args()
    src, build = os.path.abspath(a.source), os.path.abspath(a.build)
    pkg_list = a.list or os.path.join(src, "scripts/packages.txt")
    problems = []

    program_dirs = [os.path.join(src, d) for d in ("app", "plugins")]
    program_qml = qml_needs(program_dirs, problems)
    all_qml = qml_needs(program_dirs + [os.path.join(src, "tests")], problems)
    elves = list(elf_files(build))
    if not elves:
        problems.append(f"no built programs under {build}")
    linked = linked_needs(elves, build, problems)

    # Half one: a fresh machine that installs the list can build, run and test.
    missing, unowned = missing_from(closure(listed(pkg_list)), {**all_qml, **linked})
    report(f"missing from {os.path.relpath(pkg_list, src)}", missing)
    problems += unowned

    # Half two: the installed program's QML modules come with the .deb (shlibdeps covers linked libraries).
    depends = deb_depends(build)
    if not depends:
        problems.append("the build's CPack configuration names no Depends")
    deb_missing, _ = missing_from(closure(depends), program_qml)
    report("missing from the .deb's Depends", deb_missing)

    for p in dict.fromkeys(problems):
        print(p)
    if missing or deb_missing or problems:
        return 1
    print(f"complete: {len(all_qml)} QML modules and {len(linked)} linked libraries of {len(elves)} programs "
          f"come from {os.path.relpath(pkg_list, src)}; the .deb's Depends cover its {len(program_qml)} QML modules")
    return 0


if __name__ == "__main__":
    sys.exit(main())
