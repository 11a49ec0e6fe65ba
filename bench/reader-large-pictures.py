#!/usr/bin/python3
"""What the document reader spends drawing large pictures of the formats scans and panoramas
come in, as a preview asks for them (fitted into a square of 440 pixels, 5 s of processor
time, 512 MB of address space): PNGs of 16 bits a channel of 48 MP (RGB, RGBA, grey), TIFFs of
16 bits and CMYK of 48 MP and of 8 bits of 90 MP, a lossless WebP of 48 MP and a lossy one of
90 MP, flat of colour, written by ImageMagick into a temporary folder. Each is drawn by a reader
of its own, started as the program starts it; prints whether it drew the picture, the time to
its answer, and the reader's processor time and peak memory (its rusage once reaped). A reader
that gives no answer within --patience seconds is killed and said so.

    bench/reader-large-pictures.py [path/to/orvanta-document-reader] [--side N] [--patience S]
"""

import argparse
import os
import select
import struct
import subprocess
import sys
import tempfile
import time

COLOUR = "xc:#E6A959"
PICTURES = [
    ("png 16-bit RGB 48 MP", "rgb16.png", "8000x6000",
     ["-depth", "16", "-define", "png:bit-depth=16", "-define", "png:color-type=2"]),
    ("png 16-bit RGBA 48 MP", "rgba16.png", "8000x6000",
     ["-alpha", "set", "-depth", "16", "-define", "png:bit-depth=16", "-define",
      "png:color-type=6"]),
    ("png 16-bit grey 48 MP", "grey16.png", "8000x6000",
     ["-colorspace", "Gray", "-depth", "16", "-define", "png:bit-depth=16", "-define",
      "png:color-type=0"]),
    ("tiff 16-bit 48 MP", "rgb16.tiff", "8000x6000", ["-depth", "16", "-compress", "lzw"]),
    ("tiff CMYK 48 MP", "cmyk.tiff", "8000x6000",
     ["-colorspace", "CMYK", "-depth", "8", "-compress", "lzw"]),
    ("tiff 8-bit 90 MP", "rgb8.tiff", "11000x8200", ["-depth", "8", "-compress", "lzw"]),
    ("webp lossless 48 MP", "lossless.webp", "8000x6000", ["-define", "webp:lossless=true"]),
    ("webp lossy 90 MP", "lossy.webp", "11000x8200", ["-quality", "80"]),
]


def frame(kind, *fields):
    body = kind.encode()
    for field in fields:
        if isinstance(field, int):
            body += struct.pack("<I", field)
        else:
            data = field.encode()
            body += struct.pack("<I", len(data)) + data
    return struct.pack("<I", len(body)) + body


def read_frame(fd, deadline):
    """The next frame's body; None when the reader ended, "" when the deadline passed."""
    data = bytearray()
    while True:
        if len(data) >= 4 and len(data) >= 4 + struct.unpack("<I", data[:4])[0]:
            return bytes(data[4:4 + struct.unpack("<I", data[:4])[0]])
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return ""
        chunk = os.read(fd, 1 << 20)
        if not chunk:
            return None
        data += chunk


def draw(reader, path, side, patience):
    child = subprocess.Popen([reader, "--address-space-mb", "512"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = child.stdout.fileno()
    read_frame(out, time.monotonic() + 10)
    start = time.monotonic()
    child.stdin.write(frame("J", 5, side, path))
    child.stdin.flush()
    answer = read_frame(out, time.monotonic() + patience)
    seconds = time.monotonic() - start
    if answer == "":
        child.kill()
        said = "no answer within %d s" % patience
    elif answer is None:
        said = "the reader ended"
    elif struct.unpack("<I", answer[1:5])[0]:
        said = "drawn %dx%d" % struct.unpack("<II", answer[5:13])
    else:
        said = "not drawn"
    child.stdin.close()
    _, status, usage = os.wait4(child.pid, 0)
    if os.WIFSIGNALED(status) and answer != "":
        said += " (signal %d)" % os.WTERMSIG(status)
    return said, seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("reader", nargs="?", default="build/bin/orvanta-document-reader")
    parser.add_argument("--side", type=int, default=440)
    parser.add_argument("--patience", type=int, default=40)
    arguments = parser.parse_args()
    if not os.access(arguments.reader, os.X_OK):
        sys.exit("no document reader at %s (build it, or pass its path)" % arguments.reader)
    with tempfile.TemporaryDirectory(prefix="reader-large-pictures-") as folder:
        print("%-24s %-28s %9s %9s %9s" % ("picture", "answer", "time s", "cpu s", "peak MB"))
        for name, file_name, size, options in PICTURES:
            path = os.path.join(folder, file_name)
            subprocess.run(["convert", "-size", size, COLOUR, *options, path], check=True)
            said, seconds, cpu, peak = draw(arguments.reader, path, arguments.side,
                                            arguments.patience)
            print("%-24s %-28s %9.2f %9.2f %9.0f" % (name, said, seconds, cpu, peak), flush=True)
            os.unlink(path)


if __name__ == "__main__":
    main()
