#!/usr/bin/env python3
"""Reads a Standard MIDI File with mido and prints what it holds as JSON, for the export tests.

Prints {"type", "tracks", "ticksPerBeat", "events"}; each event of the first track carries its
absolute tick, mido's message type, its fields, and for meta messages the bytes mido encodes
them to (type byte, length and data, after FF) as hex.
"""
import json
import sys

import mido


def describe(message, tick):
    event = {"tick": tick, "type": message.type}
    if message.is_meta:
        event["bytes"] = bytes(message.bytes()[1:]).hex()
        for field in ("text", "name", "tempo", "numerator", "denominator"):
            if hasattr(message, field):
                event[field] = getattr(message, field)
    else:
        for field in ("channel", "note", "velocity"):
            if hasattr(message, field):
                event[field] = getattr(message, field)
    return event


def main():
    midi = mido.MidiFile(sys.argv[1])
    events = []
    if midi.tracks:
        tick = 0
        for message in midi.tracks[0]:
            tick += message.time
            events.append(describe(message, tick))
    print(json.dumps({"type": midi.type, "tracks": len(midi.tracks), "ticksPerBeat": midi.ticks_per_beat,
                      "events": events}))


if __name__ == "__main__":
    main()
