#!/usr/bin/env python3
"""Resource compiler: turns a resource description (.yvres, see docs/resources.md) into a
C++ source that carries the resources as one constant block in the YVRS layout and exports
yvModuleResources(), through which the platform layer finds them by module handle.

usage: yvrc.py INPUT.yvres OUTPUT.cpp [--depfile FILE]
"""
import argparse
import os
import re
import struct
import sys

RT_BITMAP, RT_MENU, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_TOOLBAR = 2, 4, 5, 6, 14, 241
NAMED_ID = 0xFFFFFFFF
MF_POPUP, MF_SEPARATOR = 0x0010, 0x0800

# Window and dialog styles a dialog template may name without defining them.
BUILTIN_SYMBOLS = {
    "WS_OVERLAPPED": 0x00000000, "WS_POPUP": 0x80000000, "WS_CHILD": 0x40000000,
    "WS_VISIBLE": 0x10000000, "WS_DISABLED": 0x08000000, "WS_CAPTION": 0x00C00000,
    "WS_BORDER": 0x00800000, "WS_VSCROLL": 0x00200000, "WS_HSCROLL": 0x00100000,
    "WS_SYSMENU": 0x00080000, "WS_GROUP": 0x00020000, "WS_TABSTOP": 0x00010000,
    "DS_SETFONT": 0x0040, "DS_MODALFRAME": 0x0080, "DS_FIXEDSYS": 0x0008, "DS_SHELLFONT": 0x0048,
    "BS_PUSHBUTTON": 0x0000, "BS_DEFPUSHBUTTON": 0x0001, "BS_CHECKBOX": 0x0002, "BS_AUTOCHECKBOX": 0x0003,
    "BS_GROUPBOX": 0x0007, "BS_CENTER": 0x0300,
    "BS_OWNERDRAW": 0x000B, "SS_LEFT": 0x0000, "SS_CENTER": 0x0001, "SS_RIGHT": 0x0002,
    "SS_ICON": 0x0003, "SS_NOTIFY": 0x0100, "ES_LEFT": 0x0000, "ES_AUTOHSCROLL": 0x0080,
    "ES_READONLY": 0x0800, "LBS_NOTIFY": 0x0001, "LBS_OWNERDRAWFIXED": 0x0010,
    "LBS_OWNERDRAWVARIABLE": 0x0020, "LBS_HASSTRINGS": 0x0040, "LBS_NOINTEGRALHEIGHT": 0x0100,
    "LBS_SORT": 0x0002, "LBS_NOSEL": 0x4000,
    "WS_EX_CLIENTEDGE": 0x00000200, "WS_EX_STATICEDGE": 0x00020000,
}

TOKEN = re.compile(r'''
    (?P<space>[ \t\r\n,]+) |
    (?P<comment>//[^\n]*) |
    (?P<string>"(?:[^"\\\n]|\\.)*") |
    (?P<number>-?(?:0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*) |
    (?P<word>[A-Za-z_][A-Za-z0-9_]*) |
    (?P<directive>\#[a-z]+) |
    (?P<op>[|()])
''', re.VERBOSE)


class ResourceError(Exception):
    pass


def unescape(body, where):
    out = bytearray()
    i = 0
    raw = body.encode("utf-8")
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:
            out.append(c)
            i += 1
            continue
        i += 1
        if i >= len(raw):
            raise ResourceError(f"{where}: dangling backslash")
        e = chr(raw[i])
        if e in "nrt0\\\"'":
            out += {"n": b"\n", "r": b"\r", "t": b"\t", "0": b"\0", "\\": b"\\", '"': b'"', "'": b"'"}[e]
            i += 1
        elif e == "x":
            m = re.match(rb"[0-9a-fA-F]{2}", raw[i + 1:i + 3])
            if not m:
                raise ResourceError(f"{where}: \\x needs two hex digits")
            out.append(int(m.group(0), 16))
            i += 3
        else:
            raise ResourceError(f"{where}: unknown escape \\{e}")
    return bytes(out)


class Tokens:
    def __init__(self, path):
        self.path = path
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.items = []  # (kind, value, line)
        pos, line = 0, 1
        while pos < len(text):
            m = TOKEN.match(text, pos)
            if not m:
                raise ResourceError(f"{path}:{line}: unexpected {text[pos]!r}")
            kind = m.lastgroup
            value = m.group(0)
            if kind == "directive":
                # a preprocessor line: the directive and the rest of its line
                end = text.find("\n", pos)
                end = len(text) if end < 0 else end
                self.items.append(("directive", text[pos:end].strip(), line))
                line += text.count("\n", pos, end)
                pos = end
                continue
            if kind not in ("space", "comment"):
                if kind == "string":
                    value = unescape(value[1:-1], f"{path}:{line}")
                self.items.append((kind, value, line))
            line += value.count("\n") if isinstance(value, str) else 0
            pos = m.end()
        self.i = 0

    def where(self):
        line = self.items[min(self.i, len(self.items) - 1)][2] if self.items else 1
        return f"{self.path}:{line}"

    def peek(self):
        return self.items[self.i] if self.i < len(self.items) else (None, None, None)

    def next(self):
        if self.i >= len(self.items):
            raise ResourceError(f"{self.path}: unexpected end of file")
        item = self.items[self.i]
        self.i += 1
        return item

    def word(self, expected=None):
        kind, value, _ = self.next()
        if kind != "word" or (expected and value.upper() != expected):
            raise ResourceError(f"{self.where()}: expected {expected or 'a word'}, found {value!r}")
        return value

    def string(self):
        kind, value, _ = self.next()
        if kind != "string":
            raise ResourceError(f"{self.where()}: expected a quoted text, found {value!r}")
        return value

    def at_word(self, *words):
        kind, value, _ = self.peek()
        return kind == "word" and value.upper() in words


class Compiler:
    def __init__(self, path):
        self.path = os.path.abspath(path)
        self.base = os.path.dirname(self.path)
        self.symbols = dict(BUILTIN_SYMBOLS)
        self.language = 0
        self.resources = []  # (type, language, id or None, name or None, data)
        self.inputs = [self.path]

    # Numbers: a literal, a defined symbol, or several joined by '|'.
    def number(self, t):
        value = self.term(t)
        while t.peek()[0] == "op" and t.peek()[1] == "|":
            t.next()
            value |= self.term(t)
        return value

    def term(self, t):
        kind, value, _ = t.next()
        if kind == "number":
            return int(value.rstrip("uUlL"), 0)
        if kind == "word" and value in self.symbols:
            return self.symbols[value]
        if kind == "op" and value == "(":
            v = self.number(t)
            if t.next()[1] != ")":
                raise ResourceError(f"{t.where()}: expected )")
            return v
        raise ResourceError(f"{t.where()}: expected a number or a defined name, found {value!r}")

    def u32(self, t, what):
        v = self.number(t)
        if not 0 <= v <= 0xFFFFFFFE:
            raise ResourceError(f"{t.where()}: {what} {v} out of range")
        return v

    def i16(self, t):
        v = self.number(t)
        if not -32768 <= v <= 32767:
            raise ResourceError(f"{t.where()}: {v} does not fit a dialog coordinate")
        return v

    def file(self, t):
        rel = t.string().decode("utf-8")
        path = os.path.normpath(os.path.join(self.base, rel))
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            raise ResourceError(f"{t.where()}: cannot read {rel}: {e.strerror}")
        self.inputs.append(path)
        return data

    def add(self, t, rtype, rid, name, data):
        for (ot, ol, oid, oname, _) in self.resources:
            if ot == rtype and ol == self.language and oid == rid and \
                    (oname or "").lower() == (name or "").lower():
                raise ResourceError(f"{t.where()}: resource {name or rid} of type {rtype} defined twice")
        if len(data) > 0xFFFFFFFF:
            raise ResourceError(f"{t.where()}: resource too large")
        self.resources.append((rtype, self.language, rid, name, data))

    def ident(self, t):
        """A resource's number, or its name when it is a word that names no number."""
        kind, value, _ = t.peek()
        if kind == "word" and value not in self.symbols:
            t.next()
            return None, value
        return self.u32(t, "id"), None

    def directive(self, t, text):
        parts = text.split(None, 2)
        if parts[0] == "#define" and len(parts) == 3:
            value = parts[2].split("//")[0].strip()
            try:
                self.symbols[parts[1]] = int(value.rstrip("uUlL"), 0)
            except ValueError:
                raise ResourceError(f"{t.where()}: #define {parts[1]} needs a number")
        elif parts[0] == "#include" and len(parts) >= 2:
            rel = text[len("#include"):].strip().strip('"<>')
            path = os.path.normpath(os.path.join(self.base, rel))
            try:
                with open(path, encoding="utf-8") as f:
                    for line in f:
                        m = re.match(r"\s*#define\s+([A-Za-z_]\w*)\s+(\(?\s*-?(?:0[xX][0-9a-fA-F]+|\d+)[uUlL]*\s*\)?)", line)
                        if m:
                            self.symbols[m.group(1)] = int(m.group(2).strip("() ").rstrip("uUlL"), 0)
            except OSError as e:
                raise ResourceError(f"{t.where()}: cannot read {rel}: {e.strerror}")
            self.inputs.append(path)
        elif parts[0] in ("#pragma", "#ifndef", "#endif", "#ifdef", "#if", "#else"):
            pass  # header guards of an included id header
        else:
            raise ResourceError(f"{t.where()}: unknown directive {parts[0]}")

    def compile(self):
        t = Tokens(self.path)
        while t.peek()[0] is not None:
            kind, value, _ = t.peek()
            if kind == "directive":
                t.next()
                self.directive(t, value)
                continue
            key = t.word().upper()
            if key == "LANGUAGE":
                self.language = self.number(t)
                if not 0 <= self.language <= 0xFFFF:
                    raise ResourceError(f"{t.where()}: language out of range")
            elif key == "STRINGTABLE":
                while not t.at_word("END"):
                    sid = self.u32(t, "string id")
                    self.add(t, RT_STRING, sid, None, t.string())
                t.word("END")
            elif key == "ICON":
                rid, name = self.ident(t)
                data = self.file(t)
                if len(data) < 6 or struct.unpack_from("<HHH", data) [:2] != (0, 1):
                    raise ResourceError(f"{t.where()}: not an ICO file")
                self.add(t, RT_GROUP_ICON, rid, name, data)
            elif key == "BITMAP":
                rid, name = self.ident(t)
                data = self.file(t)
                if not (data.startswith(b"\x89PNG\r\n\x1a\n") or data.startswith(b"BM")):
                    raise ResourceError(f"{t.where()}: a bitmap must be a PNG or BMP file")
                self.add(t, RT_BITMAP, rid, name, data)
            elif key == "TOOLBAR":
                self.toolbar(t)
            elif key == "MENU":
                rid, name = self.ident(t)
                items = self.menu_items(t, 0)
                self.add(t, RT_MENU, rid, name, struct.pack("<HH", 1, len(items)) + b"".join(items))
            elif key == "DIALOG":
                self.dialog(t)
            else:
                raise ResourceError(f"{t.where()}: unknown statement {key}")
        return self

    def toolbar(self, t):
        rid = self.u32(t, "toolbar id")
        width, height = self.number(t), self.number(t)
        if not (0 < width <= 1024 and 0 < height <= 1024):
            raise ResourceError(f"{t.where()}: bad button size")
        items, image = [], 0
        while not t.at_word("END"):
            key = t.word().upper()
            if key == "SEPARATOR":
                items.append((0, -1))
            elif key == "BUTTON":
                bid = self.u32(t, "button id")
                if bid == 0:
                    raise ResourceError(f"{t.where()}: a button needs an id other than 0")
                if t.at_word("NOIMAGE"):
                    t.next()
                    items.append((bid, -1))
                else:
                    items.append((bid, image))
                    image += 1
            else:
                raise ResourceError(f"{t.where()}: expected BUTTON, SEPARATOR or END")
        t.word("END")
        data = struct.pack("<HHHH", 1, width, height, len(items))
        data += b"".join(struct.pack("<Ii", i, img) for i, img in items)
        self.add(t, RT_TOOLBAR, rid, None, data)

    @staticmethod
    def text(b):
        if len(b) > 0xFFFF:
            raise ResourceError("text too long")
        return struct.pack("<H", len(b)) + b

    def menu_items(self, t, depth):
        if depth > 16:
            raise ResourceError(f"{t.where()}: menus nest too deep")
        items = []
        while not t.at_word("END"):
            key = t.word().upper()
            if key == "POPUP":
                label = t.string()
                children = self.menu_items(t, depth + 1)
                items.append(struct.pack("<HIH", MF_POPUP, 0, len(children)) + self.text(label) + b"".join(children))
            elif key == "MENUITEM":
                if t.at_word("SEPARATOR"):
                    t.next()
                    items.append(struct.pack("<HIH", MF_SEPARATOR, 0, 0) + self.text(b""))
                else:
                    mid = self.u32(t, "menu item id")
                    items.append(struct.pack("<HIH", 0, mid, 0) + self.text(t.string()))
            else:
                raise ResourceError(f"{t.where()}: expected POPUP, MENUITEM or END")
        t.word("END")
        return items

    def dialog(self, t):
        rid, name = self.ident(t)
        x, y, cx, cy = (self.i16(t) for _ in range(4))
        style, exstyle, point, font, caption, controls = 0, 0, 0, b"", b"", []
        while not t.at_word("END"):
            key = t.word().upper()
            if key == "STYLE":
                style = self.number(t)
            elif key == "EXSTYLE":
                exstyle = self.number(t)
            elif key == "CAPTION":
                caption = t.string()
            elif key == "FONT":
                point = self.number(t)
                font = t.string()
            elif key == "CONTROL":
                cid = self.u32(t, "control id")
                cls, label = t.string(), t.string()
                cstyle = self.number(t)
                rect = [self.i16(t) for _ in range(4)]
                cex = 0
                if t.peek()[0] == "number" or (t.peek()[0] == "word" and t.peek()[1] in self.symbols):
                    cex = self.number(t)
                controls.append(struct.pack("<I", cid) + self.text(cls) + self.text(label) +
                                struct.pack("<IIhhhh", cstyle & 0xFFFFFFFF, cex & 0xFFFFFFFF, *rect))
            else:
                raise ResourceError(f"{t.where()}: unknown dialog statement {key}")
        t.word("END")
        if len(controls) > 0xFFFF:
            raise ResourceError(f"{t.where()}: too many controls")
        data = struct.pack("<HIIhhhhH", 1, style & 0xFFFFFFFF, exstyle & 0xFFFFFFFF, x, y, cx, cy, point & 0xFFFF)
        data += self.text(font) + self.text(caption) + struct.pack("<H", len(controls)) + b"".join(controls)
        self.add(t, RT_DIALOG, rid, name, data)

    def block(self):
        """The YVRS block: header, directory, names, data (each data item 8-aligned)."""
        header_size, entry_size = 16, 24
        offset = header_size + entry_size * len(self.resources)
        names, datas, entries = bytearray(), bytearray(), []
        names_start = offset
        for (_, _, _, name, _) in self.resources:
            if name:
                names += name.encode("utf-8")
        data_start = (names_start + len(names) + 7) & ~7
        name_pos, data_pos = names_start, data_start
        for (rtype, lang, rid, name, data) in self.resources:
            nbytes = name.encode("utf-8") if name else b""
            entries.append(struct.pack("<HHIIIII", rtype, lang, NAMED_ID if rid is None else rid,
                                       name_pos if nbytes else 0, len(nbytes), data_pos, len(data)))
            name_pos += len(nbytes)
            datas += data
            pad = (-len(datas)) & 7
            datas += b"\0" * pad
            data_pos += len(data) + pad
        total = data_start + len(datas)
        out = bytearray(b"YVRS" + struct.pack("<HHII", 1, 0, len(self.resources), total))
        out += b"".join(entries) + names
        out += b"\0" * (data_start - len(out))
        out += datas
        return bytes(out)


def write_source(block, out_path, source):
    lines = []
    for i in range(0, len(block), 24):
        lines.append("  " + ",".join(str(b) for b in block[i:i + 24]) + ",")
    text = (
        "// Generated by yvrc.py from " + os.path.basename(source) + "; do not edit.\n"
        "#include <cstddef>\n\n"
        "namespace {\n"
        "alignas(8) const unsigned char yvResourceBlock[" + str(len(block)) + "] = {\n" +
        "\n".join(lines) + "\n};\n"
        "}  // namespace\n\n"
        "extern \"C\" __attribute__((visibility(\"default\"))) const unsigned char* yvModuleResources(std::size_t* size);\n"
        "extern \"C\" const unsigned char* yvModuleResources(std::size_t* size) {\n"
        "  if (size) *size = sizeof yvResourceBlock;\n"
        "  return yvResourceBlock;\n"
        "}\n")
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, out_path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("input")
    ap.add_argument("output")
    ap.add_argument("--depfile")
    args = ap.parse_args(argv)
    try:
        c = Compiler(args.input).compile()
    except ResourceError as e:
        print(f"yvrc: error: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"yvrc: error: {e}", file=sys.stderr)
        return 1
    write_source(c.block(), args.output, args.input)
    if args.depfile:
        with open(args.depfile, "w", encoding="utf-8") as f:
            deps = " ".join(p.replace(" ", "\\ ") for p in c.inputs)
            f.write(f"{args.output}: {deps}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
