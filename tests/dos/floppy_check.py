"""The floppy the DOS build makes (floppy.img): a 1.44 MB FAT12 image that mtools
reads, with the two programs as built and README.TXT in DOS text."""

import os
import subprocess
import tempfile

FLOPPY = "floppy.img"
PROGRAMS = ("VLOQUARK.COM", "IDEFMT.COM")
FILES = {"README.TXT", *PROGRAMS}
FLOPPY_BYTES = 80 * 2 * 18 * 512


def mtools(*command):
    completed = subprocess.run(
        list(command), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True
    )
    if completed.returncode != 0:
        raise RuntimeError("%s failed:\n%s" % (" ".join(command), completed.stdout))
    return completed.stdout


def boot_sector_problems(sector):
    """The BIOS parameter block of a 1.44 MB diskette: 512-byte sectors, 2880 of
    them, 18 a track, two heads, media F0h, FAT12."""
    fields = {
        "bytes per sector": (int.from_bytes(sector[11:13], "little"), 512),
        "total sectors": (int.from_bytes(sector[19:21], "little"), 2880),
        "media byte": (sector[21], 0xF0),
        "sectors per track": (int.from_bytes(sector[24:26], "little"), 18),
        "heads": (int.from_bytes(sector[26:28], "little"), 2),
        "file system": (sector[54:62], b"FAT12   "),
        "signature": (sector[510:512], b"\x55\xAA"),
    }
    return [
        "%s is %r, expected %r" % (name, found, expected)
        for name, (found, expected) in fields.items()
        if found != expected
    ]


def readme_problems(text):
    problems = []
    if any(byte >= 0x80 for byte in text):
        problems.append("README.TXT is not plain ASCII")
    lines = text.split(b"\r\n")
    if lines[-1] != b"" or any(b"\n" in line or b"\r" in line for line in lines):
        problems.append("README.TXT has a line that does not end with CR LF")
    for name in PROGRAMS:
        if name.encode() not in text:
            problems.append("README.TXT does not name " + name)
    return problems


def check_floppy(programs):
    image = os.path.join(programs, FLOPPY)
    if not os.path.exists(image):
        return "%s is not built" % image
    if os.path.getsize(image) != FLOPPY_BYTES:
        return "%s has %d bytes, not %d" % (image, os.path.getsize(image), FLOPPY_BYTES)
    with open(image, "rb") as file:
        problems = boot_sector_problems(file.read(512))
    listing = mtools("mdir", "-i", image, "::")
    names = {line.replace("::/", "") for line in mtools("mdir", "-b", "-i", image, "::").split()}
    if names != FILES:
        problems.append("the floppy holds %s, expected %s" % (sorted(names), sorted(FILES)))
    with tempfile.TemporaryDirectory(prefix="floppy-") as folder:
        for name in sorted(names & FILES):
            mtools("mcopy", "-i", image, "::" + name, os.path.join(folder, name))
            with open(os.path.join(folder, name), "rb") as file:
                copied = file.read()
            if name == "README.TXT":
                problems += readme_problems(copied)
                continue
            with open(os.path.join(programs, name), "rb") as file:
                if copied != file.read():
                    problems.append("%s on the floppy differs from the build's" % name)
    if problems:
        problems.append(listing)
    return "\n".join(problems)


CHECKS = [("floppy image: FAT12 1.44 MB with the programs as built", check_floppy)]
