#!/usr/bin/env python3
"""A second, independent writer and reader of the client dataset engine's binary data packet.

Written from the public descriptions of the layout only (the DRKB article "Бинарный формат
пакетов TClientDataset", the community .cds readers listed in the tool's reader), without any
code of the tool itself, so that the tool's reader and writer can be checked against it.

    datapacket.py write DESCRIPTION.json OUT   writes the packet that DESCRIPTION describes
    datapacket.py read FILE             prints the packet as JSON

DESCRIPTION: {"version": 1, "fields": [FIELD...], "records": [RECORD...], "change_log": [[a, b, kind]...]}
FIELD: {"name": ..., "type": TYPE, "width": n, "size": n, "precision": p, "decimals": d,
        "attrs": n, "fieldname": "..."}
TYPE: int8 int16 int32 int64 uint8 uint16 uint32 bool float money bcd date time datetime
      sqltimestamp string widestring fixedstring memo widememo blob
RECORD: {"status": s, "values": [...]} or just the list of values (status 0). A value is null
(NULL), {"unchanged": true} (not changed), a number, a text, {"hex": "..."} for bytes, "YYYY-MM-DD"
for a date, "HH:MM:SS.mmm" for a time, "YYYY-MM-DD HH:MM:SS.mmm" for a date and time, a decimal
text for bcd. A money value is written as the double nearest to the number given, as the
Currency type keeps it; reading refuses a money double outside the Currency range (its ends'
nearest doubles included).
"""
import datetime as dt
import json
import math
import struct
import sys
from fractions import Fraction

SIGNATURE = b"\x96\x19\xe0\xbd"
VARYING, ARRAY = 0x40, 0x80
INT, UINT, BOOL, FLOAT, BCD, DATE, TIME, TIMESTAMP, ZSTRING, UNICODE, BYTES = range(1, 12)
SQLTIMESTAMP = 17
DAY_MS = 86400000
# Currency counts ten-thousandths in 64 bits; these are the doubles nearest to its ends.
MONEY_LOWEST = float(Fraction(-2 ** 63, 10000))
MONEY_HIGHEST = float(Fraction(2 ** 63 - 1, 10000))


class PacketError(Exception):
    pass


# ---------------------------------------------------------------------------- writing


def prop(name, size, kind, data):
    raw = name.encode("ascii")
    return bytes([len(raw)]) + raw + struct.pack("<HH", size, kind) + data


def text_prop(name, text):
    raw = text.encode("cp1252")
    return prop(name, 1, ZSTRING | VARYING, bytes([len(raw)]) + raw)


def number_prop(name, value):
    return prop(name, 2, UINT, struct.pack("<H", value))


def prefix_size(width_bytes):
    return 1 if width_bytes < 256 else 2 if width_bytes < 65536 else 4


def field_layout(field):
    """Size word, type word and properties of a field."""
    kind = field["type"]
    props = []
    if kind in ("int8", "int16", "int32", "int64"):
        size, code = {"int8": 1, "int16": 2, "int32": 4, "int64": 8}[kind], INT
    elif kind in ("uint8", "uint16", "uint32"):
        size, code = {"uint8": 1, "uint16": 2, "uint32": 4}[kind], UINT
    elif kind == "bool":
        size, code = 2, BOOL
    elif kind in ("float", "money"):
        size, code = 8, FLOAT
        if kind == "money":
            props.append(text_prop("SUBTYPE", "Money"))
    elif kind == "bcd":
        size, code = field.get("precision", 18), BCD
        props.append(number_prop("DECIMALS", field.get("decimals", 0)))
    elif kind == "date":
        size, code = 4, DATE
    elif kind == "time":
        size, code = 4, TIME
    elif kind == "datetime":
        size, code = 8, TIMESTAMP
    elif kind == "sqltimestamp":
        size, code = 16, SQLTIMESTAMP
    elif kind in ("string", "widestring"):
        width = field["width"]
        wide = kind == "widestring"
        size = prefix_size(width * (2 if wide else 1))
        code = (UNICODE if wide else ZSTRING) | VARYING
        props.append(number_prop("WIDTH", width))
    elif kind == "fixedstring":
        size, code = field["size"], ZSTRING
    elif kind in ("memo", "widememo", "blob"):
        size, code = 4, BYTES | VARYING
        props.append(text_prop("SUBTYPE", {"memo": "Text", "widememo": "WideText", "blob": "Binary"}[kind]))
    else:
        raise PacketError("unknown type " + kind)
    if "fieldname" in field:
        props.append(text_prop("FIELDNAME", field["fieldname"]))
    return size, code, props


def encode_bcd(text, precision_limit=32):
    negative = text.startswith("-")
    text = text.lstrip("+-")
    whole, _, frac = text.partition(".")
    digits = (whole + frac).lstrip("0") or ""
    scale = len(frac)
    precision = max(len(digits), scale, 1)
    nibbles = "0" * (precision - len(digits)) + digits
    nibbles = nibbles.ljust(32, "0")
    return bytes([precision, scale | (0x80 if negative and digits else 0)]) + bytes.fromhex(nibbles)


def encode_value(field, size, code, value):
    kind = field["type"]
    if kind.startswith("int"):
        return value.to_bytes(size, "little", signed=True)
    if kind.startswith("uint"):
        return value.to_bytes(size, "little", signed=False)
    if kind == "bool":
        return struct.pack("<H", 1 if value else 0)
    if kind in ("float", "money"):
        return struct.pack("<d", float(value))
    if kind == "bcd":
        return encode_bcd(value)
    if kind == "date":
        return struct.pack("<i", dt.date.fromisoformat(value).toordinal())
    if kind == "time":
        t = dt.time.fromisoformat(value)
        return struct.pack("<i", ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.microsecond // 1000)
    if kind == "datetime":
        d = dt.datetime.fromisoformat(value)
        ms = (d.toordinal()) * DAY_MS + ((d.hour * 60 + d.minute) * 60 + d.second) * 1000 + d.microsecond // 1000
        return struct.pack("<d", float(ms))
    if kind == "sqltimestamp":
        d = dt.datetime.fromisoformat(value)
        return struct.pack("<hHHHHHI", d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond // 1000)
    if kind == "fixedstring":
        raw = value.encode("cp1252")
        return raw.ljust(size, b"\0")
    if kind in ("string", "memo"):
        raw = value.encode("cp1252")
    elif kind in ("widestring", "widememo"):
        raw = value.encode("utf-16-le")
    elif kind == "blob":
        raw = bytes.fromhex(value["hex"])
    else:
        raise PacketError("unknown type " + kind)
    return len(raw).to_bytes(size, "little") + raw


def write_packet(description):
    fields = description["fields"]
    layouts = [field_layout(f) for f in fields]
    meta = b""
    for field, (size, code, props) in zip(fields, layouts):
        raw = field["name"].encode("cp1252")
        meta += bytes([len(raw)]) + raw + struct.pack("<HHHH", size, code, field.get("attrs", 0), len(props))
        meta += b"".join(props)
    dataset_props = []
    if description.get("change_log"):
        flat = [n for triple in description["change_log"] for n in triple]
        dataset_props.append(prop("CHANGE_LOG", 4, UINT | ARRAY, struct.pack("<I", len(flat)) + struct.pack("<%dI" % len(flat), *flat)))
    meta += struct.pack("<H", len(dataset_props)) + b"".join(dataset_props)
    records = description["records"]
    header = SIGNATURE + struct.pack("<iiHIIH", description.get("version", 1), 24, len(fields), len(records), 3, 24 + len(meta))
    body = b""
    for record in records:
        if isinstance(record, list):
            record = {"status": 0, "values": record}
        status_bits = bytearray((len(fields) + 3) // 4)
        values = b""
        for i, (field, (size, code, _), value) in enumerate(zip(fields, layouts, record["values"])):
            if value is None:
                status_bits[i // 4] |= 1 << (i % 4 * 2)
            elif isinstance(value, dict) and value.get("unchanged"):
                status_bits[i // 4] |= 2 << (i % 4 * 2)
            else:
                values += encode_value(field, size, code, value)
        body += bytes([record["status"]]) + bytes(status_bits) + values
    return header + meta + body


# ---------------------------------------------------------------------------- reading


class Cursor:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise PacketError("truncated at %d (wanted %d bytes)" % (self.pos, n))
        piece = self.data[self.pos:self.pos + n]
        self.pos += n
        return piece

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))


def read_prop(cur):
    name = cur.take(cur.unpack("<B")[0]).decode("cp1252")
    size, kind = cur.unpack("<HH")
    if kind & ARRAY:
        count = cur.unpack("<I")[0]
        data = cur.take(count * size)
        return name, kind, [int.from_bytes(data[i:i + size], "little") for i in range(0, len(data), size)]
    if kind & VARYING:
        length = int.from_bytes(cur.take(size), "little")
        data = cur.take(length)
    else:
        data = cur.take(size)
    if kind & 0x3F in (INT, UINT):
        return name, kind, int.from_bytes(data, "little", signed=(kind & 0x3F) == INT)
    return name, kind, data.rstrip(b"\0").decode("cp1252")


def decode_bcd(raw):
    precision, sign_scale = raw[0], raw[1]
    scale = sign_scale & 0x3F
    digits = raw[2:].hex()[:precision]
    whole, frac = digits[:precision - scale].lstrip("0") or "0", digits[precision - scale:]
    text = whole + ("." + frac if scale else "")
    return ("-" if sign_scale & 0x80 else "") + text


def read_value(cur, field):
    code, size = field["code"], field["size"]
    base = code & 0x3F
    if code & VARYING:
        raw = cur.take(int.from_bytes(cur.take(size), "little"))
    elif base == BCD:
        raw = cur.take(18)
    else:
        raw = cur.take(size)
    if base == INT:
        return int.from_bytes(raw, "little", signed=True)
    if base == UINT:
        return int.from_bytes(raw, "little")
    if base == BOOL:
        return int.from_bytes(raw, "little") != 0
    if base == FLOAT:
        return struct.unpack("<d", raw)[0]
    if base == BCD:
        return decode_bcd(raw)
    if base == DATE:
        return dt.date.fromordinal(struct.unpack("<i", raw)[0]).isoformat()
    if base == TIME:
        ms = struct.unpack("<i", raw)[0]
        return "%02d:%02d:%02d.%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)
    if base == TIMESTAMP:
        ms = int(struct.unpack("<d", raw)[0])
        d = dt.datetime.fromordinal(ms // DAY_MS) + dt.timedelta(milliseconds=ms % DAY_MS)
        return d.isoformat(sep=" ", timespec="milliseconds")
    if base == SQLTIMESTAMP:
        y, mo, d, h, mi, s, ms = struct.unpack("<hHHHHHI", raw)
        return "%04d-%02d-%02d %02d:%02d:%02d.%03d" % (y, mo, d, h, mi, s, ms)
    if base == ZSTRING:
        return raw.rstrip(b"\0").decode("cp1252")
    if base == UNICODE:
        return raw.decode("utf-16-le").rstrip("\0")
    if base == BYTES:
        subtype = field.get("SUBTYPE", "")
        if subtype == "Text":
            return raw.decode("cp1252")
        if subtype == "WideText":
            return raw.decode("utf-16-le")
        return {"hex": raw.hex()}
    raise PacketError("type %d not read" % base)


def read_packet(data):
    cur = Cursor(data)
    if cur.take(4) != SIGNATURE:
        raise PacketError("no signature")
    version, header_size, field_count, record_count, flags, data_offset = cur.unpack("<iiHIIH")
    if header_size != 24:
        raise PacketError("header size %d" % header_size)
    fields = []
    for _ in range(field_count):
        name = cur.take(cur.unpack("<B")[0]).decode("cp1252")
        size, code, attrs, prop_count = cur.unpack("<HHHH")
        field = {"name": name, "size": size, "code": code, "attrs": attrs}
        for _ in range(prop_count):
            pname, _, pvalue = read_prop(cur)
            field[pname] = pvalue
        fields.append(field)
    props = {}
    for _ in range(cur.unpack("<H")[0]):
        pname, _, pvalue = read_prop(cur)
        props[pname] = pvalue
    if flags & 2 and data_offset != cur.pos:
        raise PacketError("data offset %d, field list ends at %d" % (data_offset, cur.pos))
    records = []
    for r in range(record_count):
        status = cur.unpack("<B")[0]
        bits = cur.take((field_count + 3) // 4)
        values = []
        for i, field in enumerate(fields):
            b = bits[i // 4] >> (i % 4 * 2) & 3
            if b == 1 or b == 3:
                values.append(None)
            elif b == 2:
                values.append({"unchanged": True})
            else:
                value = read_value(cur, field)
                if field.get("SUBTYPE") == "Money" and not (math.isfinite(value) and MONEY_LOWEST <= value <= MONEY_HIGHEST):
                    raise PacketError("record %d: money value out of the Currency range in field '%s'" % (r + 1, field["name"]))
                values.append(value)
        records.append({"status": status, "values": values})
    if cur.pos != len(data):
        raise PacketError("%d bytes after the last record" % (len(data) - cur.pos))
    return {"version": version, "flags": flags, "fields": fields, "props": props, "records": records}


def main(argv):
    if len(argv) == 4 and argv[1] == "write":
        with open(argv[2], encoding="utf-8") as f:
            description = json.load(f)
        with open(argv[3], "wb") as f:
            f.write(write_packet(description))
        return 0
    if len(argv) == 3 and argv[1] == "read":
        with open(argv[2], "rb") as f:
            packet = read_packet(f.read())
        sys.stdout.buffer.write(json.dumps(packet, ensure_ascii=False).encode("utf-8"))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except PacketError as e:
        sys.stderr.write("datapacket: %s\n" % e)
        sys.exit(1)
