#!/usr/bin/env python3
"""test_check_pe.py MACHINE VERSION GUI.exe CLI.exe BCRYPT_STUB.exe FORWARDED_STUB.exe:
check-pe.py passes the GUI program and the console one and fails copies of
them carrying each fault it exists to catch, the stub that imports bcrypt.dll
and the one that imports advapi32 functions forwarded outside the known DLLs;
set-load-config.py fills the load configuration entry exactly as the build
did."""
import importlib.util
import os
import re
import struct
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "scripts")


def load(name, file):
    location = importlib.util.spec_from_file_location(name, os.path.join(SCRIPTS, file))
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    return module


check_pe = load("check_pe", "check-pe.py")
set_load_config = load("set_load_config", "set-load-config.py")

MACHINE, EXE, CLI, BCRYPT_STUB, FORWARDED_STUB = sys.argv[1], *sys.argv[3:7]
VERSION = check_pe.version_numbers(sys.argv[2])
VERSION_CHECK = "version block " + ".".join(map(str, VERSION))
OTHER_MACHINE = "i386" if MACHINE == "x86_64" else "x86_64"


def failures(data, machine=MACHINE, console=False):
    return {name: problems for name, problems, _ in check_pe.check(data, machine, VERSION, console) if problems}


def replaced(data, old, new):
    assert len(old) == len(new) and data.count(old) == 1, old
    return data.replace(old, new)


def with_subsystem(data, subsystem):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    patched = bytearray(data)
    struct.pack_into("<H", patched, pe + 24 + 68, subsystem)
    return bytes(patched)


def without_terminal_server_mark(data):
    characteristics_at = struct.unpack_from("<I", data, 0x3C)[0] + 24 + 70  # the same in PE32 and PE32+
    patched = bytearray(data)
    struct.pack_into("<H", patched, characteristics_at, check_pe.Image(data).dll_characteristics
                     & ~check_pe.IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE)
    return bytes(patched)


def with_file_version(data, major):
    # Inside the version resource: the program's code may hold the same bytes.
    block = check_pe.Image(data).resource(check_pe.RT_VERSION, 1)
    at = data.index(block) + block.index(struct.pack("<I", 0xFEEF04BD))
    patched = bytearray(data)
    struct.pack_into("<I", patched, at + 8, major << 16)
    return bytes(patched)


def with_load_config_entry(data, rva, size):
    pe = check_pe.Image(data)
    patched = bytearray(data)
    struct.pack_into("<II", patched, pe.directories + 8 * check_pe.IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, rva, size)
    return bytes(patched)


def with_dependent_load_flags(data, flags):
    pe = check_pe.Image(data)
    rva, _ = pe.directory(check_pe.IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG)
    patched = bytearray(data)
    struct.pack_into("<H", patched, pe.offset(rva) + check_pe.DEPENDENT_LOAD_FLAGS_AT[pe.magic], flags)
    return bytes(patched)


def with_first_icon_group_renumbered(data):
    """The directory entry of group 128 says 200: another group now comes first."""
    first, second = check_pe.Image(data).names(check_pe.RT_GROUP_ICON)[:2]
    # Directory entries are (id, offset) pairs of DWORDs; the group's entry is
    # the one followed by the next group's.
    entry = re.search(re.escape(struct.pack("<I", first)) + b".{4}" + re.escape(struct.pack("<I", second)),
                      data, re.S)
    patched = bytearray(data)
    struct.pack_into("<I", patched, entry.start(), 200)
    return bytes(patched)


class CheckPe(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(EXE, "rb") as f:
            cls.data = f.read()
        with open(CLI, "rb") as f:
            cls.cli = f.read()

    def test_the_executables_pass(self):
        self.assertEqual(failures(self.data), {})
        self.assertEqual(failures(self.cli, console=True), {})

    def test_each_fault_fails_its_check(self):
        cases = [
            ("other machine", self.data, OTHER_MACHINE,
             f"{check_pe.MACHINES[OTHER_MACHINE][2]} for {OTHER_MACHINE}"),
            ("console subsystem", with_subsystem(self.data, 3), MACHINE, "GUI subsystem"),
            ("no elevation", replaced(self.data, b'"requireAdministrator"', b'"asInvoker" x="123456"'),
             MACHINE, "manifest"),
            ("no execution level", replaced(self.data, b"<requestedExecutionLevel ", b"<requestedExecutionLevex "),
             MACHINE, "manifest"),
            ("not Terminal Server aware", without_terminal_server_mark(self.data), MACHINE, "Terminal Server aware"),
            ("no Windows 10", replaced(self.data, b"8e0f7a12-bfb3", b"00000000-bfb3"), MACHINE, "manifest"),
            ("another version", with_file_version(self.data, VERSION[0] + 1), MACHINE, VERSION_CHECK),
            ("icon 128 not first", with_first_icon_group_renumbered(self.data), MACHINE, "icon 128 first, 7 sizes"),
            ("not an executable", b"ZM" + self.data[2:], MACHINE, "executable"),
            ("no load configuration entry", with_load_config_entry(self.data, 0, 0), MACHINE,
             "load configuration"),
            ("dependent loads searched as before", with_dependent_load_flags(self.data, 0), MACHINE,
             "load configuration"),
            ("only the safe folders, not System32 alone", with_dependent_load_flags(self.data, 0x1000), MACHINE,
             "load configuration"),
        ]
        for label, data, machine, check in cases:
            with self.subTest(label):
                self.assertEqual(list(failures(data, machine)), [check])

    def test_each_fault_of_the_console_program_fails_its_check(self):
        cases = [
            # Virtualized: an unelevated change would write a per-user copy and succeed.
            ("no execution level", replaced(self.cli, b"<requestedExecutionLevel ", b"<requestedExecutionLevex "),
             "manifest"),
            ("another execution level", replaced(self.cli, b'"asInvoker"', b'"elevated!"'), "manifest"),
            ("no Windows 8.1", replaced(self.cli, b"1f676c76-80e1", b"00000000-80e1"), "manifest"),
            ("not Terminal Server aware", without_terminal_server_mark(self.cli), "Terminal Server aware"),
            ("another version", with_file_version(self.cli, VERSION[0] + 1), VERSION_CHECK),
            ("the window's version strings", replaced(self.cli, "nimbrel-cli.exe".encode("utf-16-le"),
                                                      "Nimbrel.exe\0\0\0\0".encode("utf-16-le")), VERSION_CHECK),
        ]
        for label, data, check in cases:
            with self.subTest(label):
                self.assertEqual(list(failures(data, console=True)), [check])

    def test_the_bad_imports_fail_and_are_named(self):
        cases = [
            (BCRYPT_STUB, ["bcrypt.dll is no known system DLL"]),
            (FORWARDED_STUB, ["!SystemFunction036 is forwarded to cryptbase.dll",
                              "!CryptAcquireContextA is forwarded to cryptsp.dll",
                              "!CryptReleaseContext is forwarded to cryptsp.dll"]),
        ]
        for stub, named in cases:
            with self.subTest(os.path.basename(stub)):
                result = subprocess.run([sys.executable, os.path.join(SCRIPTS, "check-pe.py"), "--machine", MACHINE,
                                         "--version", sys.argv[2], "--console", stub], capture_output=True, text=True)
                print(result.stdout, end="")
                self.assertEqual(result.returncode, 1)
                for text in named:
                    self.assertIn(text, result.stdout)
                with open(stub, "rb") as f:
                    self.assertEqual(list(failures(f.read(), console=True)), ["static imports"])

    def test_set_load_config_fills_the_entry_as_the_build_did(self):
        emptied = with_load_config_entry(self.data, 0, 0)
        self.assertEqual(bytes(set_load_config.set_load_config(emptied)), self.data)

    def test_set_load_config_refuses_an_image_without_symbols(self):
        pe_at = struct.unpack_from("<I", self.data, 0x3C)[0]
        stripped = bytearray(self.data)
        struct.pack_into("<II", stripped, pe_at + 12, 0, 0)  # PointerToSymbolTable, NumberOfSymbols
        with self.assertRaisesRegex(ValueError, "_load_config_used"):
            set_load_config.set_load_config(bytes(stripped))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
