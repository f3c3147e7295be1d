"""The processor check at the start of the DOS programs (dos/crt0.S).

No emulator at hand runs an 8086 or a 286 (DOSBox 0.74 knows no cputype below
the 386, QEMU none below the 486), so two checks stand in for one:

- the bytes from 0100h to `cpu_checked`, less the header's data, disassembled
  by objdump as 8086 code, hold only 8086 instructions;
- the same bytes, executed by a small interpreter of the 8086 instructions the
  check uses, on models of what POPF does to FLAGS bits 12-15 on each
  processor: the 8086 and the 286 get the message and status 1 through DOS,
  the 386 reaches `cpu_checked` with its flags and stack as DOS left them.
"""

import os
import re
import subprocess

IMAGE_START = 0x100
PROGRAMS = ("VLOQUARK.COM", "IDEFMT.COM")
MESSAGE = "This program needs a 386 or later processor.\r\n"
TOO_OLD_STATUS = 1


def load(programs, name):
    with open(os.path.join(programs, name), "rb") as file:
        image = file.read()
    with open(os.path.join(programs, name + ".map")) as file:
        found = re.search(r"^ +0x([0-9a-f]+) +cpu_checked$", file.read(), re.M)
    if not found:
        raise ValueError(name + ".map: no cpu_checked")
    return image, int(found.group(1), 16)


# --- the disassembly ------------------------------------------------------------

# First opcode bytes an 8086 does not have: the 286's two-byte opcodes, the 186's
# and 386's 60h-6Fh (segment FS and GS, operand and address size, PUSH imm,
# IMUL imm, INS, OUTS, PUSHA, POPA, BOUND, ARPL), shifts by an immediate, ENTER, LEAVE.
NOT_8086 = {0x0F, 0xC0, 0xC1, 0xC8, 0xC9, 0xF1} | set(range(0x60, 0x70))
WIDE_REGISTER = re.compile(r"%(e[a-d]x|e[sd]i|e[bs]p|[fg]s|cr\d|dr\d|tr\d)\b")


def disassemble(path, start, stop):
    """(address, bytes, text) for each instruction objdump finds from start to stop."""
    listing = subprocess.run(
        [
            "objdump",
            "-D",
            "-b",
            "binary",
            "-mi8086",
            "--adjust-vma=0x%x" % IMAGE_START,
            "--start-address=0x%x" % start,
            "--stop-address=0x%x" % stop,
            path,
        ],
        check=True,
        stdout=subprocess.PIPE,
        text=True,
    ).stdout
    instructions = []
    for line in listing.splitlines():
        parts = line.split("\t")
        if len(parts) < 2 or not re.fullmatch(r" *[0-9a-f]+:", parts[0]):
            continue
        code = bytes.fromhex(parts[1])
        text = parts[2].strip() if len(parts) > 2 else ""
        if (
            not text and instructions
        ):  # objdump continues a long instruction's bytes on a line of its own
            address, previous, previous_text = instructions.pop()
            instructions.append((address, previous + code, previous_text))
            continue
        instructions.append((int(parts[0].strip(" :"), 16), code, text))
    return instructions


def listing_text(instructions):
    return "\n".join(
        "  %04X  %-18s %s" % (a, code.hex(" "), text) for a, code, text in instructions
    )


def non_8086_problems(instructions, stop):
    problems = []
    for address, code, text in instructions:
        if code[0] in NOT_8086 or WIDE_REGISTER.search(text) or "(bad)" in text:
            problems.append(
                "%04X: %s (%s) is not an 8086 instruction" % (address, text, code.hex(" "))
            )
    if instructions:
        address, code, _ = instructions[-1]
        if address + len(code) != stop:
            problems.append(
                "the last instruction at %04X runs past cpu_checked (%04X)" % (address, stop)
            )
    return problems


def check_disassembly(programs):
    problems = []
    for name in PROGRAMS:
        path = os.path.join(programs, name)
        image, checked = load(programs, name)
        if image[0] != 0xEB:
            problems.append(
                "%s: the image does not start with the short jump over the header" % name
            )
            continue
        target = IMAGE_START + 2 + image[1]
        code = disassemble(path, IMAGE_START, IMAGE_START + 2) + disassemble(path, target, checked)
        found = non_8086_problems(code, checked)
        if found or not target < checked:
            problems.append(
                "%s: before cpu_checked (%04X):\n%s\n%s"
                % (name, checked, "\n".join(found), listing_text(code))
            )
    return "\n".join(problems)


# --- the interpreter ------------------------------------------------------------

REGISTERS = ["ax", "cx", "dx", "bx", "sp", "bp", "si", "di"]
CARRY, ZERO, SIGN, OVERFLOW = 0x0001, 0x0040, 0x0080, 0x0800
ARITHMETIC = CARRY | ZERO | SIGN | OVERFLOW | 0x0004 | 0x0010


class Processor:
    """What POPF keeps of a word, and FLAGS as DOS leaves them (interrupts on)."""

    def __init__(self, name, popf, flags, is_386):
        self.name, self.popf, self.flags, self.is_386 = name, popf, flags, is_386


# fmt: off
PROCESSORS = [
    # Bit 1 always set, bits 3 and 5 always clear; bits 12-15 as each processor has them.
    Processor("an 8086", lambda word: word & 0x0FD5 | 0xF002, 0xF202, False),
    Processor("a 286 in real mode", lambda word: word & 0x0FD5 | 0x0002, 0x0202, False),
    Processor("a 386 in real mode", lambda word: word & 0x7FD5 | 0x0002, 0x0202, True),
    # A 386 program left with NT and IOPL 3 set by whatever ran before.
    Processor("a 386 in real mode, NT and IOPL 3 set", lambda word: word & 0x7FD5 | 0x0002, 0x7202, True),
    # Under a memory manager: POPF leaves IOPL as the monitor set it.
    Processor("a 386 in virtual-8086 mode, IOPL 3", lambda word: word & 0x4FD5 | 0x3002, 0x3202, True),
]
# fmt: on

# Jcc 70h-7Fh: the condition of each even opcode (the odd one is its negation).
# fmt: off
CONDITIONS = {
    0x70: lambda f: f & OVERFLOW, 0x72: lambda f: f & CARRY, 0x74: lambda f: f & ZERO,
    0x76: lambda f: f & (CARRY | ZERO), 0x78: lambda f: f & SIGN,
    0x7C: lambda f: bool(f & SIGN) != bool(f & OVERFLOW),
    0x7E: lambda f: f & ZERO or bool(f & SIGN) != bool(f & OVERFLOW),
}
# fmt: on


class Stopped(Exception):
    pass


class Machine:
    STEPS = 200

    def __init__(self, image, processor):
        self.memory = bytearray(0x10000)
        self.memory[IMAGE_START : IMAGE_START + len(image)] = image
        self.registers = dict.fromkeys(REGISTERS, 0)
        self.registers["sp"] = 0xFFFE
        self.ip, self.flags, self.processor = IMAGE_START, processor.flags, processor
        self.printed, self.status = "", None

    def fetch(self, size=1):
        value = int.from_bytes(self.memory[self.ip : self.ip + size], "little")
        self.ip = (self.ip + size) & 0xFFFF
        return value

    def push(self, word):
        self.registers["sp"] = (self.registers["sp"] - 2) & 0xFFFF
        self.memory[self.registers["sp"] : self.registers["sp"] + 2] = word.to_bytes(2, "little")

    def pop(self):
        sp = self.registers["sp"]
        self.registers["sp"] = (sp + 2) & 0xFFFF
        return int.from_bytes(self.memory[sp : sp + 2], "little")

    def set_result(self, result, carry=False, overflow=False):
        result &= 0xFFFF
        flags = self.flags & ~ARITHMETIC
        flags |= (ZERO if result == 0 else 0) | (SIGN if result & 0x8000 else 0)
        flags |= (CARRY if carry else 0) | (OVERFLOW if overflow else 0)
        self.flags = flags
        return result

    def alu(self, operation, a, b):
        """AND, OR, CMP or TEST of two words: the result to store, or None."""
        if operation == "and":
            return self.set_result(a & b)
        if operation == "or":
            return self.set_result(a | b)
        if operation == "test":
            self.set_result(a & b)
            return None
        difference = a - b
        self.set_result(difference, carry=a < b, overflow=(a ^ b) & (a ^ difference) & 0x8000)
        return None

    def int21(self):
        function = self.registers["ax"] >> 8
        if function == 0x09:
            end = self.memory.index(b"$", self.registers["dx"])
            self.printed += self.memory[self.registers["dx"] : end].decode("ascii")
        elif function == 0x4C:
            self.status = self.registers["ax"] & 0xFF
            raise Stopped()
        else:
            raise Stopped("int 21h function %02Xh" % function)

    def step(self):
        at = self.ip
        op = self.fetch()
        r = self.registers
        if op == 0x9C:
            self.push(self.flags)
        elif op == 0x9D:
            self.flags = self.processor.popf(self.pop())
        elif 0x50 <= op <= 0x57:
            self.push(r[REGISTERS[op - 0x50]])
        elif 0x58 <= op <= 0x5F:
            r[REGISTERS[op - 0x58]] = self.pop()
        elif 0xB8 <= op <= 0xBF:
            r[REGISTERS[op - 0xB8]] = self.fetch(2)
        elif 0xB0 <= op <= 0xB7:
            name, high = REGISTERS[(op - 0xB0) & 3], op >= 0xB4
            value = self.fetch()
            r[name] = r[name] & 0x00FF | value << 8 if high else r[name] & 0xFF00 | value
        elif op in (0x89, 0x8B) and self.memory[self.ip] >> 6 == 3:
            modrm = self.fetch()
            reg, rm = REGISTERS[modrm >> 3 & 7], REGISTERS[modrm & 7]
            if op == 0x89:
                r[rm] = r[reg]
            else:
                r[reg] = r[rm]
        elif op in (0x25, 0x0D, 0x3D, 0xA9):
            result = self.alu(
                {0x25: "and", 0x0D: "or", 0x3D: "cmp", 0xA9: "test"}[op], r["ax"], self.fetch(2)
            )
            if result is not None:
                r["ax"] = result
        # OR, AND, CMP of a register (ModR/M C8h, E0h, F8h plus the register) with an immediate.
        elif op in (0x81, 0x83) and self.memory[self.ip] & 0xF8 in (0xC8, 0xE0, 0xF8):
            modrm = self.fetch()
            operation = {1: "or", 4: "and", 7: "cmp"}[modrm >> 3 & 7]
            value = self.fetch(2) if op == 0x81 else (self.fetch() ^ 0x80) - 0x80 & 0xFFFF
            name = REGISTERS[modrm & 7]
            result = self.alu(operation, r[name], value)
            if result is not None:
                r[name] = result
        elif 0x70 <= op <= 0x7F and op & ~1 in CONDITIONS:
            displacement = (self.fetch() ^ 0x80) - 0x80
            if bool(CONDITIONS[op & ~1](self.flags)) != bool(op & 1):
                self.ip = (self.ip + displacement) & 0xFFFF
        elif op == 0xEB:
            displacement = (self.fetch() ^ 0x80) - 0x80
            self.ip = (self.ip + displacement) & 0xFFFF
        elif op == 0xE9:
            displacement = (self.fetch(2) ^ 0x8000) - 0x8000
            self.ip = (self.ip + displacement) & 0xFFFF
        elif op == 0xCD and self.memory[self.ip] == 0x21:
            self.fetch()
            self.int21()
        else:
            self.ip = at
            raise Stopped("opcode %02Xh at %04X is not one the check uses" % (op, at))

    def run(self, stop):
        """Runs until DOS ends the program or the code reaches `stop`; the reason it
        stopped elsewhere, or None."""
        for _ in range(self.STEPS):
            if self.ip == stop:
                return None
            try:
                self.step()
            except Stopped as stopped:
                return str(stopped) if stopped.args else None
        return "no end after %d instructions" % self.STEPS


def outcome_problems(machine, processor, why, checked):
    if why:
        return [why]
    if not processor.is_386:
        problems = []
        if machine.status is None:
            problems.append("ran on to %04X" % machine.ip)
        elif machine.status != TOO_OLD_STATUS:
            problems.append("ended with status %d, expected %d" % (machine.status, TOO_OLD_STATUS))
        if machine.printed != MESSAGE:
            problems.append("printed %r" % machine.printed)
        return problems
    if machine.status is not None or machine.printed:
        return ["ended with status %s, printed %r" % (machine.status, machine.printed)]
    problems = []
    if machine.ip != checked:
        problems.append("stopped at %04X, not at cpu_checked (%04X)" % (machine.ip, checked))
    if machine.flags & ~ARITHMETIC != processor.flags & ~ARITHMETIC:
        problems.append(
            "flags %04X at cpu_checked, DOS left %04X" % (machine.flags, processor.flags)
        )
    if machine.registers["sp"] != 0xFFFE:
        problems.append("stack pointer %04X at cpu_checked" % machine.registers["sp"])
    return problems


def check_processors(programs):
    problems = []
    for name in PROGRAMS:
        image, checked = load(programs, name)
        for processor in PROCESSORS:
            machine = Machine(image, processor)
            why = machine.run(checked)
            problems += [
                "%s on %s: %s" % (name, processor.name, p)
                for p in outcome_problems(machine, processor, why, checked)
            ]
    return "\n".join(problems)


# fmt: off
CHECKS = [
    ("processor check: 8086 instructions before cpu_checked", check_disassembly),
    ("processor check: 8086 and 286 refused, 386 goes on", check_processors),
]
# fmt: on
