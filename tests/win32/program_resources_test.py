#!/usr/bin/env python3
"""The Windows player as a program file: a windowed (GUI) program with its
icon 101 and its version among its resources.

  program_resources_test.py quorbply.exe

Reads the PE headers and the resource directory itself; exit status 0
passed, 1 failed.
"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
GUI_SUBSYSTEM = 2


class Program:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.resource_rva = struct.unpack_from("<I", data, directories + 8 * 2)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((rva, max(size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address %#x outside every section" % rva)

    def entries(self, directory):
        """(id, is_directory, offset from the resource root) of one directory."""
        base = self.offset(self.resource_rva)
        named, numbered = struct.unpack_from("<12xHH", self.data, base + directory)
        out = []
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
            out.append((ident, bool(target & 0x80000000), target & 0x7FFFFFFF))
        return out

    def resource(self, kind, ident):
        """The bytes of the resource of that type and number, or None."""
        if not self.resource_rva:
            return None
        base = self.offset(self.resource_rva)
        for k, _, names in self.entries(0):
            if k != kind:
                continue
            for n, _, languages in self.entries(names):
                if n != ident:
                    continue
                _, _, leaf = self.entries(languages)[0]
                rva, size = struct.unpack_from("<II", self.data, base + leaf)
                return self.data[self.offset(rva):self.offset(rva) + size]
        return None

    def ids(self, kind):
        for k, _, names in self.entries(0) if self.resource_rva else []:
            if k == kind:
                return [n for n, _, _ in self.entries(names)]
        return []


def check(path):
    with open(path, "rb") as f:
        program = Program(f.read())
    faults = []
    if program.subsystem != GUI_SUBSYSTEM:
        faults.append("subsystem %d, not the windowed one (%d)" % (program.subsystem, GUI_SUBSYSTEM))
    group = program.resource(RT_GROUP_ICON, 101)
    if group is None:
        faults.append("no icon group 101")
    else:
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        images = [struct.unpack_from("<12xH", group, 6 + 14 * i)[0] for i in range(count)]
        if kind != 1 or count == 0:
            faults.append("icon group 101 holds no icons")
        for image in images:
            if program.resource(RT_ICON, image) is None:
                faults.append("icon group 101 names icon %d, which is missing" % image)
    version = program.resource(RT_VERSION, 1)
    if version is None:
        faults.append("no version resource")
    else:
        if "VS_VERSION_INFO".encode("utf-16-le") not in version:
            faults.append("the version resource has no VS_VERSION_INFO block")
        fixed = version.find(struct.pack("<I", 0xFEEF04BD))
        if fixed < 0:
            faults.append("the version resource has no fixed part")
        else:
            ms, ls = struct.unpack_from("<II", version, fixed + 8)
            if (ms >> 16, ms & 0xFFFF) != (3, 1):
                faults.append("file version %d.%d, not 3.1" % (ms >> 16, ms & 0xFFFF))
        for text in ("QuorbPlay", "3.1r"):
            if text.encode("utf-16-le") not in version:
                faults.append("the version strings lack %r" % text)
    return faults


def main():
    faults = check(sys.argv[1])
    for fault in faults:
        print("FAIL: " + fault)
    if not faults:
        print("a windowed program with icon 101 and version 3.1")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
