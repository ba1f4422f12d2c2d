#!/usr/bin/env python3
"""Writes a deterministic HTML test page of about the given size.

  make_pages.py sparse|dense SIZE_MB SEED OUTPUT

sparse: realistic markup with a link every few kilobytes;
dense: a link every hundred bytes or so.  Both use CR LF line ends.
words: lines of plain words with LF line ends, a link every few kilobytes.
"""
import random
import sys

WORDS = ("the quick brown fox jumps over a lazy dog while seven tired clerks file "
         "reports about markup parsers and their many curious edge cases").split()


def words(rng, count):
    return " ".join(rng.choice(WORDS) for _ in range(count))


def address(rng):
    return "http://%s.example/%s/%d.html" % (rng.choice(WORDS), rng.choice(WORDS), rng.randrange(100000))


def sparse_block(rng):
    """A few kilobytes of ordinary markup, one link among them."""
    parts = ['<div class="section" id="s%d">\r\n' % rng.randrange(10**6)]
    for _ in range(rng.randrange(12, 30)):
        kind = rng.randrange(4)
        if kind == 0:
            parts.append('<p class="text">%s <em>%s</em> %s.</p>\r\n' % (words(rng, 12), words(rng, 2), words(rng, 8)))
        elif kind == 1:
            parts.append('<span style="color: #%06x" title="%s">%s</span>\r\n' % (rng.randrange(1 << 24), words(rng, 3), words(rng, 4)))
        elif kind == 2:
            parts.append('<img src="/img/%d.png" alt="%s" width="%d">\r\n' % (rng.randrange(1000), words(rng, 3), rng.randrange(50, 500)))
        else:
            parts.append('<li><a href="/local/%d.html" class="nav">%s</a></li>\r\n' % (rng.randrange(1000), words(rng, 2)))
    parts.append('<p>See <a class="ext" href="%s">%s</a> for more.</p>\r\n</div>\r\n' % (address(rng), words(rng, 3)))
    return "".join(parts)


def dense_block(rng):
    """About a hundred bytes holding one link."""
    return '<li><a href="%s">%s</a></li>\r\n' % (address(rng), words(rng, rng.randrange(1, 5)))


def words_block(rng):
    """A few kilobytes of plain text lines, one link among them."""
    lines = [words(rng, rng.randrange(6, 16)) + "\n" for _ in range(rng.randrange(30, 60))]
    lines.insert(rng.randrange(len(lines)), '<p>see <a href="%s">%s</a></p>\n' % (address(rng), words(rng, 2)))
    return "".join(lines)


def main():
    kind, size_mb, seed, output = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    rng = random.Random(seed)
    block = {"sparse": sparse_block, "dense": dense_block, "words": words_block}[kind]
    target = int(size_mb * 1_000_000)
    written = 0
    end = "\n" if kind == "words" else "\r\n"
    with open(output, "w", encoding="ascii", newline="") as out:
        out.write("<!DOCTYPE html>" + end + "<html><head><title>bench</title></head><body>" + end)
        while written < target:
            chunk = "".join(block(rng) for _ in range(200))
            out.write(chunk)
            written += len(chunk)
        out.write("</body></html>" + end)


if __name__ == "__main__":
    main()
