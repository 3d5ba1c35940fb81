"""True beats, downbeats and eighth notes of a MIDI file, from its tempo map and time signatures.

One beat per quarter note in x/4 and x/2, per dotted quarter in 6/8, 9/8 and 12/8; other metres
(x/8 other than those, x/16 ...) get one beat per eighth (or per denominator note) and the file is
flagged as "other" so that it is reported separately. A bar starts at every time signature event and
then every bar length. Beats are kept from the bar that holds the first note up to the last note's end.
"""

import bisect

import mido

COMPOUND = (6, 9, 12)


class TempoMap:
    """Tick to seconds conversion over a list of (tick, microseconds per quarter) changes."""

    def __init__(self, ticks_per_beat, changes):
        self.tpq = ticks_per_beat
        changes = sorted(changes)
        if not changes or changes[0][0] > 0:
            changes.insert(0, (0, 500000))
        self.ticks, self.tempi, self.seconds = [], [], []
        t_s = 0.0
        for i, (tick, tempo) in enumerate(changes):
            if self.ticks and tick == self.ticks[-1]:
                self.tempi[-1] = tempo
                continue
            if self.ticks:
                t_s += (tick - self.ticks[-1]) * self.tempi[-1] / 1e6 / self.tpq
            self.ticks.append(tick)
            self.tempi.append(tempo)
            self.seconds.append(t_s)

    def to_seconds(self, tick):
        i = bisect.bisect_right(self.ticks, tick) - 1
        return self.seconds[i] + (tick - self.ticks[i]) * self.tempi[i] / 1e6 / self.tpq


def metre_units(numerator, denominator, tpq):
    """(ticks per beat, beats per bar, is a regular metre) for one time signature."""
    whole = 4 * tpq
    bar_ticks = numerator * whole // denominator
    if denominator in (2, 4):
        return tpq, bar_ticks // tpq, True
    if denominator == 8 and numerator in COMPOUND:
        return 3 * tpq // 2, numerator // 3, True
    unit = whole // denominator
    return unit, numerator, False


def midi_truth(path):
    """Returns a dict: beats, downbeats, eighths (seconds), metres [(num, den)], regular (bool),
    tempo (BPM of the median beat interval), first_note_s, last_note_s."""
    mid = mido.MidiFile(path)
    tpq = mid.ticks_per_beat
    tempo_changes, signatures, note_ticks = [], [], []
    for track in mid.tracks:
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type == "set_tempo":
                tempo_changes.append((tick, msg.tempo))
            elif msg.type == "time_signature":
                signatures.append((tick, msg.numerator, msg.denominator))
            elif msg.type == "note_on" and msg.velocity > 0:
                note_ticks.append(tick)
            elif msg.type == "note_off" or (msg.type == "note_on" and msg.velocity == 0):
                note_ticks.append(tick)
    if not note_ticks:
        raise ValueError(f"{path}: no notes")
    tempo_map = TempoMap(tpq, tempo_changes)
    signatures.sort()
    if not signatures or signatures[0][0] > 0:
        signatures.insert(0, (0, 4, 4))
    first, last = min(note_ticks), max(note_ticks)

    beats, downbeats, metres, regular = [], [], [], True
    for i, (start, numerator, denominator) in enumerate(signatures):
        end = signatures[i + 1][0] if i + 1 < len(signatures) else last + 1
        if end <= start:
            continue
        beat_ticks, per_bar, is_regular = metre_units(numerator, denominator, tpq)
        bar_ticks = numerator * 4 * tpq // denominator
        if start <= last and end > first:
            metres.append((numerator, denominator))
            regular = regular and is_regular
        bar = start
        while bar < end:
            downbeats.append(bar)
            for b in range(per_bar):
                beat = bar + b * beat_ticks
                if beat < end:
                    beats.append(beat)
            bar += bar_ticks

    # Keep from the bar holding the first note (anacrusis beats too) to the last note's end.
    first_bar = max([d for d in downbeats if d <= first] or [0])
    lo = min(first_bar, first)
    keep = lambda ticks: [t for t in ticks if lo <= t <= last and t >= first - tpq]
    beat_ticks_kept = keep(beats)
    eighth_ticks = [t for t in range(0, last + 1, tpq // 2) if t >= first - tpq // 2]
    to_s = tempo_map.to_seconds
    beat_s = [to_s(t) for t in beat_ticks_kept]
    intervals = sorted(b - a for a, b in zip(beat_s, beat_s[1:]))
    tempo = 60.0 / intervals[len(intervals) // 2] if intervals else 0.0
    return {
        "beats": beat_s,
        "downbeats": [to_s(t) for t in keep(downbeats)],
        "eighths": [to_s(t) for t in eighth_ticks],
        "metres": sorted(set(metres)),
        "regular": regular,
        "tempo": tempo,
        "first_note_s": to_s(first),
        "last_note_s": to_s(last),
    }


if __name__ == "__main__":
    import sys
    t = midi_truth(sys.argv[1])
    print(f"metres {t['metres']} regular {t['regular']} tempo {t['tempo']:.2f} beats {len(t['beats'])} "
          f"downbeats {len(t['downbeats'])} first {t['first_note_s']:.3f}")
