#!/usr/bin/env python3
"""A second, independent writer and reader of the interview folder's format, for the store's tests.

write DIR KEYHEX OWNER ID   writes a record (a snapshot and a journal of two patches), the owner's profile
                            and a history index, then prints nothing.
read DIR KEYHEX ID          reads the record's snapshot, replays its journal and prints the record as JSON.
"""
import hashlib
import json
import os
import struct
import sys
from datetime import datetime, timezone

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

REFERENCE = datetime(2001, 1, 1, tzinfo=timezone.utc)


def seconds(text):
    return (datetime.fromisoformat(text) - REFERENCE).total_seconds()


def seal(key, data):
    nonce = os.urandom(12)
    return nonce + AESGCM(key).encrypt(nonce, data, None)


def open_sealed(key, data):
    return AESGCM(key).decrypt(data[:12], data[12:], None)


def dump(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode()


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, 0o600)


def write(folder, key, owner, record_id):
    os.makedirs(folder, mode=0o700, exist_ok=True)
    setup = {"modeID": "coding", "company": "Initech", "role": "Developer", "jobDescription": "TPS reports",
             "resume": "Résumé", "meetingTitle": "Pair session", "audioEnabled": True}
    record = {
        "id": record_id, "ownerID": owner,
        "createdAt": seconds("2026-12-01T10:00:00+00:00"), "updatedAt": seconds("2026-12-01T10:05:00+00:00"),
        "setup": setup,
        "segments": [{"startedAt": seconds("2026-12-01T10:00:00+00:00")}],
        "transcript": [{"text": "Remote: first line", "at": seconds("2026-12-01T10:01:00+00:00"), "segmentIndex": 0}],
        "messages": [], "revision": 1, "storageGeneration": 1,
        "futureMember": "ignored by readers",
    }
    write_file(os.path.join(folder, record_id + ".interview"), seal(key, dump(record)))
    patches = [
        {"id": record_id, "generation": 2, "updatedAt": seconds("2026-12-01T10:06:00+00:00"),
         "segments": record["segments"], "transcriptOffset": 1,
         "transcript": [{"text": "Remote: second line", "at": seconds("2026-12-01T10:06:00+00:00"), "segmentIndex": 0}],
         "messageCount": 2,
         "messages": {"0": {"id": "0F6D2C38-8B63-4C41-9A2E-7A1C9B2F1E01", "role": "You", "text": "How?"},
                      "1": {"id": "0F6D2C38-8B63-4C41-9A2E-7A1C9B2F1E02", "role": "Assistant",
                            "text": "<context_note>From the JD</context_note> Like this."}},
         "revision": 1},
        {"id": record_id, "generation": 3, "updatedAt": seconds("2026-12-01T10:07:00+00:00"),
         "endedAt": seconds("2026-12-01T10:07:00+00:00"),
         "segments": [{"startedAt": seconds("2026-12-01T10:00:00+00:00"),
                       "endedAt": seconds("2026-12-01T10:07:00+00:00")}],
         "transcriptOffset": 2, "transcript": [], "messageCount": 2, "messages": {}, "revision": 1},
    ]
    journal = b"".join(struct.pack(">I", len(body)) + body for body in (seal(key, dump(p)) for p in patches))
    write_file(os.path.join(folder, record_id + ".journal"), journal)
    owner_hash = hashlib.sha256(owner.encode()).hexdigest()
    write_file(os.path.join(folder, owner_hash + ".profile"), seal(key, dump(dict(setup, onboardingVersion=1))))
    # An index that does not know the record: a reader must notice and scan the folder.
    write_file(os.path.join(folder, owner_hash + ".index"),
               seal(key, dump({"records": [], "fileIDs": [], "unreadableCount": 0})))


def read(folder, key, record_id):
    with open(os.path.join(folder, record_id + ".interview"), "rb") as f:
        record = json.loads(open_sealed(key, f.read()))
    path = os.path.join(folder, record_id + ".journal")
    data = open(path, "rb").read() if os.path.exists(path) else b""
    offset = 0
    while len(data) - offset >= 4:
        (length,) = struct.unpack(">I", data[offset:offset + 4])
        if length == 0 or length > 16777216:
            raise SystemExit("bad frame length")
        if len(data) - offset - 4 < length:
            break
        patch = json.loads(open_sealed(key, data[offset + 4:offset + 4 + length]))
        offset += 4 + length
        if patch["generation"] <= record.get("storageGeneration", 0):
            continue
        assert patch["generation"] == record.get("storageGeneration", 0) + 1
        record["transcript"] = record["transcript"][:patch["transcriptOffset"]] + patch["transcript"]
        messages = record["messages"][:patch["messageCount"]]
        for index in sorted(patch["messages"], key=int):
            i = int(index)
            if i < len(messages):
                messages[i] = patch["messages"][index]
            else:
                messages.append(patch["messages"][index])
        record["messages"] = messages
        for member in ("updatedAt", "segments", "revision"):
            record[member] = patch[member]
        for member in ("endedAt", "debrief", "debriefRevision", "debriefError"):
            if member in patch:
                record[member] = patch[member]
            else:
                record.pop(member, None)
        if "setup" in patch:
            record["setup"] = patch["setup"]
        record["storageGeneration"] = patch["generation"]
    print(json.dumps(record))


if __name__ == "__main__":
    command, folder, key = sys.argv[1], sys.argv[2], bytes.fromhex(sys.argv[3])
    if command == "write":
        write(folder, key, sys.argv[4], sys.argv[5])
    else:
        read(folder, key, sys.argv[4])
