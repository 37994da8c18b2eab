#!/usr/bin/env python3
"""check-pe.py --machine i386|x86_64 --version X.Y.Z [--console] FILE.exe

Checks what Windows sees in a Nimbrel executable without running it: the
machine type and PE32/PE32+ format, the subsystem, that every static import is
a known system DLL (which the loader never takes from the program's folder) and
none is a function that such a DLL forwards to one that is not, that the load
configuration tells the loader to resolve imports from System32 only, that
the program is marked Terminal Server aware, its manifest's execution level
and supported systems, and its version block; the version it expects is the
project's, which the build passes on. For the GUI program also the rest of its
manifest (elevation, Common Controls 6, DPI awareness) and that the
application icon 128 is the first icon group, the one the shell shows.
--console checks nimbrel-cli, whose resources are its manifest (asInvoker)
and its version block.
Prints one line per check, with the imports and the flags it found; exits 1
when any fails.

Only the standard library: it runs on the build machine for both builds,
including the 32-bit one this machine cannot execute.
"""
import argparse
import re
import struct
import sys
import xml.etree.ElementTree as ET

MACHINES = {"i386": (0x014C, 0x10B, "PE32"), "x86_64": (0x8664, 0x20B, "PE32+")}
IMAGE_SUBSYSTEM_WINDOWS_GUI, IMAGE_SUBSYSTEM_WINDOWS_CUI = 2, 3
IMAGE_DIRECTORY_ENTRY_IMPORT, IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG = 1, 10
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800
# Where DependentLoadFlags lies in IMAGE_LOAD_CONFIG_DIRECTORY32 and ...64,
# by optional-header magic.
DEPENDENT_LOAD_FLAGS_AT = {0x10B: 54, 0x20B: 78}
# The KnownDLLs that Windows 7 and Windows 10 share: the loader maps these from
# System32 by name and never searches for them. Common Controls is the one
# other DLL allowed; the manifest's side-by-side dependency resolves it.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "imagehlp.dll", "imm32.dll",
    "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll",
    "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "wldap32.dll", "ws2_32.dll",
}
ALLOWED_IMPORTS = KNOWN_DLLS | {"comctl32.dll"}
# Exports of known DLLs that Windows 7 and later forward to DLLs that are not
# known ones: the loader loads the target while it resolves the imports, before
# the program can restrict the search, and looks in the program's folder first.
# (known DLL, export name pattern, where it goes)
FORWARDED_OUTSIDE_KNOWN_DLLS = [
    ("advapi32.dll", re.compile(r"SystemFunction0\d\d$"), "cryptbase.dll"),
    ("advapi32.dll", re.compile(r"Crypt"), "cryptsp.dll"),
]
IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE = 0x8000
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
VOS__WINDOWS32, VFT_APP = 0x4, 0x1

APP_ICON = 128
APP_ICON_SIZES = [128, 72, 64, 48, 32, 24, 16]
# The version block's strings besides the version itself, by --console.
VERSION_STRINGS = {
    False: {"FileDescription": "All-in-one Tool to Block or Unblock Ads across all Web Browsers",
            "ProductName": "Nimbrel", "OriginalFilename": "Nimbrel.exe"},
    True: {"FileDescription": "Nimbrel command line: block or unblock ads across all web browsers",
           "ProductName": "Nimbrel", "OriginalFilename": "nimbrel-cli.exe"},
}
COMMON_CONTROLS = "Microsoft.Windows.Common-Controls"
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10",
}


class Malformed(Exception):
    pass


class Image:
    """The headers and the resource tree of a PE file."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise Malformed("no MZ header: not a Windows executable")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise Malformed("no PE signature")
        (self.machine, sections, _, self.symbol_table, self.symbol_count, optional_size,
         _) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = self.u16(optional)
        self.subsystem = self.u16(optional + 68)  # same place in PE32 and PE32+
        self.dll_characteristics = self.u16(optional + 70)
        self.checksum_at = optional + 64  # the same in both
        self.directories = optional + (96 if self.magic == 0x10B else 112)
        self.directory_count = self.u32(self.directories - 4)
        resource_rva, _ = self.directory(2)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            vsize, va, raw_size, raw_ptr = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((va, max(vsize, raw_size), raw_ptr))
        self.resources = self._tree(self.offset(resource_rva)) if resource_rva else []

    def directory(self, index):
        """(address, size) of a data directory entry; (0, 0) when absent."""
        if index >= self.directory_count:
            return 0, 0
        return struct.unpack_from("<II", self.data, self.directories + 8 * index)

    def text(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("latin-1")

    def imports(self):
        """[(DLL name, [imported function names, "#N" for ordinal N])] in
        table order."""
        rva, _ = self.directory(IMAGE_DIRECTORY_ENTRY_IMPORT)
        dlls = []
        if not rva:
            return dlls
        thunk_format, ordinal_flag = ("<I", 1 << 31) if self.magic == 0x10B else ("<Q", 1 << 63)
        thunk_size = struct.calcsize(thunk_format)
        at = self.offset(rva)
        while True:
            lookup, _, _, name, addresses = struct.unpack_from("<5I", self.data, at)
            if not any((lookup, name, addresses)):
                return dlls
            functions = []
            thunk = self.offset(lookup or addresses)
            while True:
                entry = struct.unpack_from(thunk_format, self.data, thunk)[0]
                if not entry:
                    break
                # By ordinal, or the address of a hint and the name.
                functions.append(f"#{entry & 0xFFFF}" if entry & ordinal_flag else self.text((entry & 0x7FFFFFFF) + 2))
                thunk += thunk_size
            dlls.append((self.text(name), functions))
            at += 20

    def symbol(self, name):
        """The address of a symbol in the COFF symbol table the linker left
        in the image, or None."""
        strings = self.symbol_table + 18 * self.symbol_count
        i = 0
        while self.symbol_table and i < self.symbol_count:
            at = self.symbol_table + 18 * i
            raw, value, section, _, _, aux = struct.unpack_from("<8sIhHBB", self.data, at)
            if raw[:4] == b"\0\0\0\0":
                start = strings + struct.unpack_from("<I", raw, 4)[0]
                raw = self.data[start:self.data.index(b"\0", start)]
            if raw.rstrip(b"\0") == name.encode() and 0 < section <= len(self.sections):
                return self.sections[section - 1][0] + value  # values count from their section
            i += 1 + aux
        return None

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise Malformed(f"address {rva:#x} lies in no section")

    def _tree(self, base):
        """[(type, [(name, [(language, bytes)])])] in directory order; names
        are ints for numeric ids and strings for named entries."""
        def entries(at):
            named, numbered = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                if name & 0x80000000:
                    s = base + (name & 0x7FFFFFFF)
                    length = self.u16(s)
                    name = self.data[s + 2:s + 2 + 2 * length].decode("utf-16-le")
                yield name, target & 0x7FFFFFFF, bool(target & 0x80000000)

        def leaf(at):
            rva, size = struct.unpack_from("<II", self.data, base + at)
            start = self.offset(rva)
            return self.data[start:start + size]

        return [(rtype, [(name, [(lang, leaf(la)) for lang, la, _ in entries(base + na)])
                         for name, na, _ in entries(base + ta)])
                for rtype, ta, _ in entries(base)]

    def resource(self, rtype, name):
        for t, names in self.resources:
            if t == rtype:
                for n, languages in names:
                    if n == name and languages:
                        return languages[0][1]
        return None

    def names(self, rtype):
        for t, names in self.resources:
            if t == rtype:
                return [n for n, _ in names]
        return []


def version_nodes(data, at=0):
    """One VS_VERSIONINFO-style node: (key, value bytes, text flag, children)."""
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    pos = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if text else value_length
    value = data[pos:pos + value_size]
    pos = (pos + value_size + 3) & ~3
    children = []
    while pos < end:
        child = version_nodes(data, pos)
        children.append(child)
        pos = (pos + child[4] + 3) & ~3
    return key, value, text, children, length


def version_numbers(text):
    """'5.0.0' or '5.0.0.0' as the four numbers of a version block."""
    numbers = tuple(int(part) for part in text.split("."))
    if not 1 <= len(numbers) <= 4 or any(n > 0xFFFF for n in numbers):
        raise ValueError(f"not a version number: {text}")
    return numbers + (0,) * (4 - len(numbers))


def check_version(block, version, console):
    if block is None:
        return ["no version resource"]
    problems = []
    key, fixed, _, children, _ = version_nodes(block)
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        return ["version resource is not a VS_VERSIONINFO block"]
    (signature, _, file_ms, file_ls, product_ms, product_ls, _, _, file_os, file_type,
     _, _, _) = struct.unpack_from("<13I", fixed)
    if signature != 0xFEEF04BD:
        return ["version block lacks the fixed file information"]

    def dotted(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    if dotted(file_ms, file_ls) != version:
        problems.append(f"file version {dotted(file_ms, file_ls)}, expected {version}")
    if dotted(product_ms, product_ls) != version:
        problems.append(f"product version {dotted(product_ms, product_ls)}, expected {version}")
    if file_os != VOS__WINDOWS32:
        problems.append(f"file OS {file_os:#x}, expected VOS__WINDOWS32")
    if file_type != VFT_APP:
        problems.append(f"file type {file_type}, expected VFT_APP")
    strings = {}
    for ckey, _, _, tables, _ in children:
        if ckey == "StringFileInfo":
            for _, _, _, entries, _ in tables:
                for name, value, _, _, _ in entries:
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    text = ".".join(map(str, version))
    for name, expected in {**VERSION_STRINGS[console], "FileVersion": text, "ProductVersion": text}.items():
        if strings.get(name) != expected:
            problems.append(f"version string {name} is {strings.get(name)!r}, expected {expected!r}")
    if not strings.get("LegalCopyright"):
        problems.append("version string LegalCopyright is empty")
    return problems


def local(tag):
    return tag.rsplit("}", 1)[-1]


def check_manifest(text, console=False):
    if text is None:
        return ["no manifest resource (type 24, id 1)"]
    try:
        root = ET.fromstring(text)
    except ET.ParseError as error:
        return [f"manifest is not well-formed XML: {error}"]
    problems = []
    elements = list(root.iter())
    name, level = ("nimbrel-cli.exe", "asInvoker") if console else ("Nimbrel.exe", "requireAdministrator")
    identity = next((e for e in root if local(e.tag) == "assemblyIdentity"), None)
    if identity is None or identity.get("name") != name or identity.get("type") != "win32":
        problems.append(f"manifest identity is not win32 {name}")
    # Without an execution level a 32-bit program's writes to protected places
    # go to a per-user copy (file virtualization) and seem to succeed.
    levels = [e for e in elements if local(e.tag) == "requestedExecutionLevel"]
    if not levels:
        problems.append("manifest requests no execution level: a 32-bit program's file writes are virtualized")
    elif len(levels) != 1 or levels[0].get("level") != level or levels[0].get("uiAccess") != "false":
        problems.append(f"manifest does not request {level} with uiAccess false")
    declared = {e.get("Id", "").lower() for e in elements if local(e.tag) == "supportedOS"}
    missing = [name for guid, name in SUPPORTED_OS.items() if guid not in declared]
    if missing:
        problems.append("manifest does not declare Windows " + ", ".join(missing))
    if console:
        return problems
    dependencies = [e for e in elements if local(e.tag) == "dependentAssembly"]
    controls = [i for d in dependencies for i in d if local(i.tag) == "assemblyIdentity"
                and i.get("name") == COMMON_CONTROLS]
    if not controls or controls[0].get("version") != "6.0.0.0":
        problems.append("manifest lacks the Common Controls 6.0.0.0 dependency")
    dpi = [e for e in elements if local(e.tag) == "dpiAware"]
    if not dpi or (dpi[0].text or "").strip().lower() != "true":
        problems.append("manifest does not declare dpiAware true")
    # The namespace too: an element of another namespace is ignored silently.
    awareness = [e for e in elements if e.tag == "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness"]
    if not awareness or (awareness[0].text or "").split(",")[0].strip().lower() != "permonitorv2":
        problems.append("manifest does not declare dpiAwareness PerMonitorV2 first")
    return problems


def image_width(blob):
    if blob[:8] == b"\x89PNG\r\n\x1a\n":
        return struct.unpack_from(">I", blob, 16)[0]
    return struct.unpack_from("<i", blob, 4)[0]


def check_icons(pe):
    groups = pe.names(RT_GROUP_ICON)
    if not groups:
        return ["no icon group"]
    if groups[0] != APP_ICON:
        return [f"the first icon group is {groups[0]!r}, not {APP_ICON}"]
    group = pe.resource(RT_GROUP_ICON, APP_ICON)
    _, _, count = struct.unpack_from("<HHH", group)
    sizes = []
    for i in range(count):
        width, _, _, _, _, _, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        image = pe.resource(RT_ICON, icon_id)
        if image is None:
            return [f"icon {APP_ICON} refers to a missing image {icon_id}"]
        actual = image_width(image)
        if actual != (width or 256):
            return [f"icon {APP_ICON} lists {width or 256} px, its image is {actual} px"]
        sizes.append(actual)
    if sorted(sizes) != sorted(APP_ICON_SIZES):
        return [f"icon {APP_ICON} holds {sizes}, expected {APP_ICON_SIZES}"]
    return []


def check_imports(pe):
    """([problems], the imported DLLs as one line)."""
    imports = pe.imports()
    problems = [f"{name} is no known system DLL: the loader looks for it in the program's folder first"
                for name, _ in imports if name.lower() not in ALLOWED_IMPORTS]
    for name, functions in imports:
        for function in functions:
            for dll, pattern, target in FORWARDED_OUTSIDE_KNOWN_DLLS:
                if name.lower() == dll and pattern.match(function):
                    problems.append(f"{name}!{function} is forwarded to {target}, no known system DLL: "
                                    "the loader looks for it in the program's folder first")
    return problems, ", ".join(name for name, _ in imports) or "none"


def check_terminal_server_aware(pe):
    """([problems], the DLL characteristics found)."""
    found = f"DllCharacteristics {pe.dll_characteristics:#06x}"
    if pe.dll_characteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE:
        return [], found
    return ["not marked Terminal Server aware (0x8000): on a Remote Desktop server the system gives it "
            "a private Windows folder of the user's"], found


def check_load_config(pe):
    """([problems], the dependent-load flags found)."""
    rva, size = pe.directory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG)
    if not rva:
        return ["the data directory has no load configuration entry"], "none"
    flags_at = DEPENDENT_LOAD_FLAGS_AT.get(pe.magic, 0)
    at = pe.offset(rva)
    declared = pe.u32(at)
    if declared < flags_at + 2:
        return [f"the load configuration ({declared} bytes) ends before DependentLoadFlags"], "none"
    problems = []
    if size != declared:
        problems.append(f"the data directory gives the load configuration {size} bytes, the record {declared}")
    flags = pe.u16(at + flags_at)
    if not flags & LOAD_LIBRARY_SEARCH_SYSTEM32:
        problems.append(f"DependentLoadFlags {flags:#x} lacks LOAD_LIBRARY_SEARCH_SYSTEM32 (0x800)")
    return problems, f"DependentLoadFlags {flags:#x}"


def check(data, machine, version, console=False):
    """Returns [(check name, [problems], what was found or "")]; version is a
    tuple of four numbers."""
    try:
        pe = Image(data)
    except (Malformed, struct.error) as error:
        return [("executable", [str(error)], "")]
    want_machine, want_magic, kind = MACHINES[machine]
    format_problems = []
    if pe.machine != want_machine:
        format_problems.append(f"machine {pe.machine:#06x}, expected {want_machine:#06x} ({machine})")
    if pe.magic != want_magic:
        format_problems.append(f"optional header {pe.magic:#x}, expected {kind}")
    want_subsystem, subsystem_name = (IMAGE_SUBSYSTEM_WINDOWS_CUI, "console") if console else \
        (IMAGE_SUBSYSTEM_WINDOWS_GUI, "GUI")
    subsystem = [] if pe.subsystem == want_subsystem else \
        [f"subsystem {pe.subsystem}, expected Windows {subsystem_name} ({want_subsystem})"]
    results = [
        (f"{kind} for {machine}", format_problems, ""),
        (f"{subsystem_name} subsystem", subsystem, ""),
        ("static imports", *check_imports(pe)),
        ("load configuration", *check_load_config(pe)),
        ("Terminal Server aware", *check_terminal_server_aware(pe)),
        ("manifest", check_manifest(pe.resource(RT_MANIFEST, 1), console), ""),
        ("version block " + ".".join(map(str, version)),
         check_version(pe.resource(RT_VERSION, 1), version, console), ""),
    ]
    if not console:
        results.append((f"icon {APP_ICON} first, {len(APP_ICON_SIZES)} sizes", check_icons(pe), ""))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--machine", required=True, choices=sorted(MACHINES))
    parser.add_argument("--version", required=True, type=version_numbers)
    parser.add_argument("--console", action="store_true", help="nimbrel-cli: a console program")
    parser.add_argument("file")
    args = parser.parse_args()
    with open(args.file, "rb") as f:
        data = f.read()
    failed = False
    for name, problems, found in check(data, args.machine, args.version, args.console):
        label = f"{name}: {found}" if found else name
        if problems:
            failed = True
            print(f"FAIL {label}")
            for problem in problems:
                print(f"       {problem}")
        else:
            print(f"ok   {label}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
