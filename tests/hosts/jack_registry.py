#!/usr/bin/python3
"""Frees the JACK servers' places in the machine's JACK registry that servers
which are gone still hold.

The registry (/dev/shm/jack-shm-registry) has room for 8 servers. A server that
is killed keeps its place, and JACK frees a place only for a new server of the
same name. The checks name their servers after their process, so after 8 such
kills on one machine no new server starts ("jack server is not running or
cannot be started"). Before each check starts its server, this frees the places
whose process is gone, under the registry's own lock, as JACK does for a name.

Usage: jack_registry.py. Prints how many places it freed."""
import ctypes
import os
import struct
import sys

REGISTRY = "/dev/shm/jack-shm-registry"
MAGIC = b"KCAJ"
HEADER = struct.Struct("=4s5I")  # magic, protocol, type, size, header length, entry length
SERVERS = 8
SERVER = struct.Struct("=i257s")  # pid, name
SERVER_SIZE = 264  # SERVER padded to the pid's alignment
SEMAPHORE_KEY = 0x282929  # JACK's lock of the registry
SEM_UNDO = 0x1000


class _SemBuf(ctypes.Structure):
    _fields_ = [("sem_num", ctypes.c_ushort), ("sem_op", ctypes.c_short), ("sem_flg", ctypes.c_short)]


def _gone(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except PermissionError:
        pass
    return False


def reclaim(path=REGISTRY):
    """Frees the places of servers whose process is gone; returns their names."""
    try:
        f = open(path, "r+b")
    except OSError:
        return []  # no JACK server has run here
    libc = ctypes.CDLL(None, use_errno=True)
    semaphore = libc.semget(SEMAPHORE_KEY, 0, 0)

    def lock(op):
        if semaphore != -1:
            libc.semop(semaphore, ctypes.byref(_SemBuf(0, op, SEM_UNDO)), 1)

    freed = []
    with f:
        lock(-1)
        try:
            data = bytearray(f.read(HEADER.size + SERVERS * SERVER_SIZE))
            if len(data) < HEADER.size + SERVERS * SERVER_SIZE or HEADER.unpack_from(data)[0] != MAGIC:
                return []  # not the layout this knows: leave it to JACK
            for i in range(SERVERS):
                at = HEADER.size + i * SERVER_SIZE
                pid, name = SERVER.unpack_from(data, at)
                if pid > 0 and _gone(pid):
                    freed.append(name.split(b"\0")[0].decode(errors="replace"))
                    f.seek(at)
                    f.write(bytes(SERVER_SIZE))
        finally:
            lock(1)
    return freed


if __name__ == "__main__":
    freed = reclaim()
    print(f"freed {len(freed)} JACK server place(s){': ' + ', '.join(freed) if freed else ''}")
    sys.exit(0)
