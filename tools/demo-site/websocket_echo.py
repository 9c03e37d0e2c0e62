"""A WebSocket echo for the demo site's pages, standard library only.

The opening handshake is answered on a request the HTTP handler has already
read; after it, every text or binary message the page sends comes back as
it was, a ping is answered with a pong, and a close is answered with a close
and ends the connection. What breaks the protocol (an unmasked frame from
the page, reserved bits, an unknown opcode, a control frame that is long or
fragmented, text that is not UTF-8, a message over the size limit) ends the
connection with the close code that says so.
"""

import base64
import hashlib
import struct

# Appended to the page's key before hashing, as the protocol fixes it.
HANDSHAKE_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
VERSION = "13"

OP_CONTINUATION = 0x0
OP_TEXT = 0x1
OP_BINARY = 0x2
OP_CLOSE = 0x8
OP_PING = 0x9
OP_PONG = 0xA
DATA_OPCODES = (OP_TEXT, OP_BINARY)
CONTROL_OPCODES = (OP_CLOSE, OP_PING, OP_PONG)

CLOSE_NORMAL = 1000
CLOSE_PROTOCOL_ERROR = 1002
CLOSE_INVALID_DATA = 1007
CLOSE_TOO_BIG = 1009

MAX_CONTROL_PAYLOAD = 125
# A game's messages are small; a page cannot make the site hold more.
MAX_MESSAGE = 64 * 1024


class ProtocolError(Exception):
    """The page broke the protocol; `code` is the close code to send."""

    def __init__(self, code, reason):
        super().__init__(reason)
        self.code = code


class ConnectionEnded(Exception):
    """The page's end went away in the middle of a frame."""


def accept_key(key):
    """The Sec-WebSocket-Accept answer to the page's Sec-WebSocket-Key."""
    digest = hashlib.sha1((key + HANDSHAKE_GUID).encode("ascii")).digest()
    return base64.b64encode(digest).decode("ascii")


def valid_key(key):
    """Whether the page's key is the base64 of 16 bytes, as it must be."""
    try:
        return len(base64.b64decode(key.encode("ascii"), validate=True)) == 16
    except (ValueError, UnicodeEncodeError):
        return False


def handshake_problem(headers):
    """None when `headers` ask for a WebSocket as the protocol says, or what is wrong."""
    if headers.get("Upgrade", "").lower() != "websocket":
        return "no Upgrade: websocket"
    tokens = [t.strip().lower() for t in headers.get("Connection", "").split(",")]
    if "upgrade" not in tokens:
        return "no Connection: Upgrade"
    if headers.get("Sec-WebSocket-Version", "") != VERSION:
        return "not version " + VERSION
    if not valid_key(headers.get("Sec-WebSocket-Key", "")):
        return "no valid Sec-WebSocket-Key"
    return None


def encode_frame(opcode, payload, fin=True):
    """One unmasked frame, as a server sends it."""
    first = (0x80 if fin else 0) | opcode
    n = len(payload)
    if n < 126:
        header = struct.pack("!BB", first, n)
    elif n < 1 << 16:
        header = struct.pack("!BBH", first, 126, n)
    else:
        header = struct.pack("!BBQ", first, 127, n)
    return header + payload


def close_frame(code, reason=""):
    return encode_frame(OP_CLOSE, struct.pack("!H", code) + reason.encode("utf-8")[:123])


def _read_exactly(rfile, n):
    data = rfile.read(n)
    if data is None or len(data) != n:
        raise ConnectionEnded()
    return data


def unmask(payload, mask):
    return bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def read_frame(rfile, limit=MAX_MESSAGE):
    """The next frame from the page: (fin, opcode, payload), unmasked."""
    first, second = _read_exactly(rfile, 2)
    if first & 0x70:
        raise ProtocolError(CLOSE_PROTOCOL_ERROR, "reserved bits set")
    fin, opcode = bool(first & 0x80), first & 0x0F
    if opcode not in DATA_OPCODES + CONTROL_OPCODES + (OP_CONTINUATION,):
        raise ProtocolError(CLOSE_PROTOCOL_ERROR, "unknown opcode %d" % opcode)
    if not second & 0x80:
        raise ProtocolError(CLOSE_PROTOCOL_ERROR, "unmasked frame from the client")
    length = second & 0x7F
    if length == 126:
        (length,) = struct.unpack("!H", _read_exactly(rfile, 2))
    elif length == 127:
        (length,) = struct.unpack("!Q", _read_exactly(rfile, 8))
    if opcode in CONTROL_OPCODES and (not fin or length > MAX_CONTROL_PAYLOAD):
        raise ProtocolError(CLOSE_PROTOCOL_ERROR, "fragmented or long control frame")
    if opcode not in CONTROL_OPCODES and length > limit:
        raise ProtocolError(CLOSE_TOO_BIG, "message over %d bytes" % MAX_MESSAGE)
    mask = _read_exactly(rfile, 4)
    return fin, opcode, unmask(_read_exactly(rfile, length), mask)


class Echo:
    """One connection's echo loop, after the handshake."""

    def __init__(self, rfile, wfile):
        self.rfile = rfile
        self.wfile = wfile
        self.message_opcode = None  # of a fragmented message under way
        self.parts = []
        self.size = 0

    def send(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def run(self):
        """Echoes until a close, the page going away or a protocol error."""
        try:
            while self.step():
                pass
        except ProtocolError as e:
            try:
                self.send(close_frame(e.code, str(e)))
            except OSError:
                pass
        except (ConnectionEnded, OSError):
            pass

    def step(self):
        """Handles one frame; False once the connection is done."""
        fin, opcode, payload = read_frame(self.rfile, MAX_MESSAGE - self.size)
        if opcode == OP_CLOSE:
            self.send(self.close_answer(payload))
            return False
        if opcode == OP_PING:
            self.send(encode_frame(OP_PONG, payload))
        elif opcode != OP_PONG:
            self.gather(fin, opcode, payload)
        return True

    @staticmethod
    def close_answer(payload):
        """The close frame that answers the page's: its code, or none."""
        if not payload:
            return encode_frame(OP_CLOSE, b"")
        if len(payload) < 2:
            raise ProtocolError(CLOSE_PROTOCOL_ERROR, "close frame of one byte")
        (code,) = struct.unpack("!H", payload[:2])
        return close_frame(code if 1000 <= code < 5000 else CLOSE_PROTOCOL_ERROR)

    def gather(self, fin, opcode, payload):
        if opcode == OP_CONTINUATION and self.message_opcode is None:
            raise ProtocolError(CLOSE_PROTOCOL_ERROR, "continuation of no message")
        if opcode != OP_CONTINUATION and self.message_opcode is not None:
            raise ProtocolError(CLOSE_PROTOCOL_ERROR, "new message inside a fragmented one")
        if opcode != OP_CONTINUATION:
            self.message_opcode = opcode
        self.parts.append(payload)
        self.size += len(payload)
        if not fin:
            return
        message, kind = b"".join(self.parts), self.message_opcode
        self.message_opcode, self.parts, self.size = None, [], 0
        if kind == OP_TEXT:
            try:
                message.decode("utf-8")
            except UnicodeDecodeError:
                raise ProtocolError(CLOSE_INVALID_DATA, "text that is not UTF-8") from None
        self.send(encode_frame(kind, message))
