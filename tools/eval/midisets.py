"""Writes the evaluation's own MIDI files with their truth, all from one seed.

Sets:
- rhythm: click and drum tracks at 60-200 BPM in 4/4, 3/4 and 6/8, humanised timing (beats come from the
  file's tempo map and time signature, like any other MIDI file);
- key: cadences and diatonic progressions in all 24 keys, chords + melody + bass on three General MIDI
  programs, some detuned by a pitch bend on every channel (truth: key and tuning frequency);
- sections: songs built from 8-bar parts in a known arrangement (truth: part start times and labels);
- chords: progressions of triads, sevenths and sixths, one or two chords per bar, 60-160 BPM
  (truth: chord intervals and the eighth-note grid).
Every random choice comes from random.Random(seed) instances created here.
"""

import io
import json
import os
import random

import mido

TPQ = 960
DRUM_CHANNEL = 9
NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]

# Chord qualities as semitone sets above the root, named as mir_eval names them.
QUALITIES = {
    "maj": (0, 4, 7), "min": (0, 3, 7), "dim": (0, 3, 6), "aug": (0, 4, 8),
    "maj7": (0, 4, 7, 11), "min7": (0, 3, 7, 10), "7": (0, 4, 7, 10), "dim7": (0, 3, 6, 9),
    "hdim7": (0, 3, 6, 10), "maj6": (0, 4, 7, 9), "min6": (0, 3, 7, 9),
}

MAJOR_SCALE = (0, 2, 4, 5, 7, 9, 11)
MINOR_SCALE = (0, 2, 3, 5, 7, 8, 10)

# Diatonic chords per scale degree: (semitones above the tonic, triad quality, seventh quality, sixth quality).
MAJOR_DEGREES = {
    "I": (0, "maj", "maj7", "maj6"), "ii": (2, "min", "min7", "min6"), "iii": (4, "min", "min7", None),
    "IV": (5, "maj", "maj7", "maj6"), "V": (7, "maj", "7", None), "vi": (9, "min", "min7", None),
    "vii": (11, "dim", "hdim7", None),
}
MINOR_DEGREES = {
    "i": (0, "min", "min7", "min6"), "ii": (2, "dim", "hdim7", None), "III": (3, "maj", "maj7", "maj6"),
    "iv": (5, "min", "min7", "min6"), "V": (7, "maj", "7", None), "VI": (8, "maj", "maj7", "maj6"),
    "vii": (11, "dim", "dim7", None),
}
MAJOR_CADENCES = [["I", "IV", "V", "I"], ["I", "ii", "V", "I"], ["I", "vi", "ii", "V"], ["IV", "V", "I", "I"]]
MINOR_CADENCES = [["i", "iv", "V", "i"], ["i", "ii", "V", "i"], ["i", "VI", "iv", "V"], ["iv", "V", "i", "i"]]

# Three General MIDI programs per piece: chords, melody or pad, bass.
PROGRAM_TRIPLES = [(0, 48, 32), (24, 73, 33), (4, 52, 34), (19, 40, 35), (1, 71, 32), (16, 65, 33)]


def bpm_to_tempo(bpm):
    return int(round(60_000_000 / bpm))


class Score:
    """Notes placed in seconds at one constant tempo, written out as a type-1 MIDI file."""

    def __init__(self, bpm, numerator, denominator):
        self.bpm = bpm
        self.numerator = numerator
        self.denominator = denominator
        self.events = []  # (tick, order, channel, message)
        self.programs = {}
        self.bend = 0

    def ticks(self, seconds):
        return max(0, int(round(seconds * TPQ * self.bpm / 60.0)))

    def program(self, channel, number):
        self.programs[channel] = number

    def note(self, channel, pitch, start_s, length_s, velocity):
        if not 0 <= pitch <= 127:
            return
        t0 = self.ticks(start_s)
        t1 = max(t0 + 1, self.ticks(start_s + length_s))
        vel = max(1, min(127, int(velocity)))
        self.events.append((t0, 1, channel, mido.Message("note_on", channel=channel, note=pitch, velocity=vel)))
        self.events.append((t1, 0, channel, mido.Message("note_off", channel=channel, note=pitch, velocity=0)))

    def save(self, path):
        mid = mido.MidiFile(type=1, ticks_per_beat=TPQ)
        meta = mido.MidiTrack()
        meta.append(mido.MetaMessage("set_tempo", tempo=bpm_to_tempo(self.bpm), time=0))
        meta.append(mido.MetaMessage("time_signature", numerator=self.numerator, denominator=self.denominator, time=0))
        mid.tracks.append(meta)
        track = mido.MidiTrack()
        setup = []
        for channel, number in sorted(self.programs.items()):
            setup.append(mido.Message("program_change", channel=channel, program=number))
        if self.bend:
            for channel in range(16):
                if channel != DRUM_CHANNEL:
                    setup.append(mido.Message("pitchwheel", channel=channel, pitch=self.bend))
        now = 0
        for msg in setup:
            track.append(msg.copy(time=0))
        for tick, _, _, msg in sorted(self.events, key=lambda e: (e[0], e[1])):
            track.append(msg.copy(time=tick - now))
            now = tick
        track.append(mido.MetaMessage("end_of_track", time=TPQ))
        mid.tracks.append(track)
        data = io.BytesIO()
        mid.save(file=data)
        # Rewrite only a changed file, so that its rendering stays valid.
        if os.path.exists(path):
            with open(path, "rb") as f:
                if f.read() == data.getvalue():
                    return
        with open(path, "wb") as f:
            f.write(data.getvalue())


def chord_pitches(root_pc, quality, low=52):
    """Close-position voicing of a chord with its lowest note at or above `low`."""
    root = low + (root_pc - low) % 12
    return [root + s for s in QUALITIES[quality]]


# --- rhythm -----------------------------------------------------------------------------------------

def write_rhythm_set(out_dir, seed):
    """Click and drum tracks; returns a list of {"name", "midi"} entries (truth comes from the MIDI)."""
    rng = random.Random(seed)
    os.makedirs(out_dir, exist_ok=True)
    plans = []
    for metre, tempi in (((4, 4), (60, 78, 96, 112, 128, 144, 165, 200)), ((3, 4), (66, 92, 120, 150, 184)),
                         ((6, 8), (60, 76, 92, 108, 126))):
        for i, bpm in enumerate(tempi):
            plans.append((metre, bpm + rng.randint(-3, 3), "click" if i % 2 == 0 else "drums"))
    entries = []
    for metre, bpm, kind in plans:
        name = f"gen_{kind}_{metre[0]}-{metre[1]}_{bpm}bpm"
        path = os.path.join(out_dir, name + ".mid")
        write_rhythm_piece(path, metre, bpm, kind, rng)
        entries.append({"name": name, "midi": path})
    return entries


def write_rhythm_piece(path, metre, bpm, kind, rng):
    numerator, denominator = metre
    compound = denominator == 8
    beats_per_bar = numerator // 3 if compound else numerator
    beat_s = 60.0 / bpm
    sub = 3 if compound else 2  # subdivisions per beat
    bars = max(12, int(50.0 / (beat_s * beats_per_bar)))  # about 50 s or more
    score = Score(bpm * (1.5 if compound else 1.0), numerator, denominator)
    # In 6/8 the tempo event is in quarter notes: a dotted quarter of `bpm` is 1.5 quarters.
    jitter_s = 0.008 if kind == "click" else 0.012
    start_s = beat_s * beats_per_bar  # one bar of silence before the music
    if kind == "drums":
        score.program(0, 33)
    for bar in range(bars):
        for beat in range(beats_per_bar):
            for s in range(sub):
                t = start_s + (bar * beats_per_bar + beat + s / sub) * beat_s + rng.gauss(0.0, jitter_s)
                downbeat = beat == 0 and s == 0
                if kind == "click":
                    if s == 0:
                        score.note(DRUM_CHANNEL, 76 if downbeat else 77, t, 0.05,
                                   (115 if downbeat else 85) + rng.randint(-8, 8))
                else:
                    score.note(DRUM_CHANNEL, 42, t, 0.05, 70 + rng.randint(-15, 15))
                    if s == 0 and beat == 0:
                        score.note(DRUM_CHANNEL, 36, t, 0.1, 110 + rng.randint(-8, 8))
                        score.note(DRUM_CHANNEL, 49 if bar % 4 == 0 else 42, t, 0.1, 90)
                    elif s == 0 and (beat % 2 == 1 or beats_per_bar == 3 and beat == 2):
                        score.note(DRUM_CHANNEL, 38, t, 0.1, 100 + rng.randint(-8, 8))
                    elif s == 0:
                        score.note(DRUM_CHANNEL, 36, t, 0.1, 85 + rng.randint(-8, 8))
                    if s == 0:
                        root = 40 + [0, 0, 5, 7][bar % 4]
                        score.note(0, root if beat == 0 else root + 7 * (beat % 2), t, beat_s * 0.9,
                                   85 + rng.randint(-6, 6))
    score.save(path)


# --- key ------------------------------------------------------------------------------------------

def write_key_set(out_dir, seed):
    """24 keys x (cadences, diatonic progression); returns entries with truth key and tuning."""
    rng = random.Random(seed)
    os.makedirs(out_dir, exist_ok=True)
    entries = []
    index = 0
    for tonic in range(12):
        for minor in (False, True):
            for kind in ("cadence", "progression"):
                cents = 0 if index % 3 == 0 else rng.randint(-40, 40)
                programs = PROGRAM_TRIPLES[index % len(PROGRAM_TRIPLES)]
                bpm = rng.randint(72, 132)
                name = f"key_{NOTE_NAMES[tonic].replace('#', 's')}{'m' if minor else ''}_{kind}"
                path = os.path.join(out_dir, name + ".mid")
                degrees = MINOR_DEGREES if minor else MAJOR_DEGREES
                if kind == "cadence":
                    cads = MINOR_CADENCES if minor else MAJOR_CADENCES
                    numerals = [n for _ in range(2) for c in rng.sample(cads, 3) for n in c] + ["i" if minor else "I"]
                else:
                    numerals = diatonic_walk(rng, minor, 16)
                chords = [(tonic + degrees[n][0]) % 12 for n in numerals], [degrees[n][1] for n in numerals]
                write_harmonic_piece(path, list(zip(*chords)), [1] * len(numerals), bpm, programs, rng,
                                     scale=(tonic, MINOR_SCALE if minor else MAJOR_SCALE), cents=cents)
                entries.append({"name": name, "midi": path,
                                "key": f"{NOTE_NAMES[tonic]} {'minor' if minor else 'major'}",
                                "cents": cents, "tuningHz": 440.0 * 2.0 ** (cents / 1200.0)})
                index += 1
    return entries


def diatonic_walk(rng, minor, length):
    tonic = "i" if minor else "I"
    names = list((MINOR_DEGREES if minor else MAJOR_DEGREES).keys())
    walk = [tonic]
    while len(walk) < length - 2:
        choice = rng.choice([n for n in names if n != walk[-1] and not n.startswith("vii")])
        walk.append(choice)
    return walk + ["V", tonic]


def write_harmonic_piece(path, chords, bars_per_chord, bpm, programs, rng, scale=None, cents=0,
                         chords_per_bar=None):
    """Block chords (program 0), a melody line (program 1) and a bass line (program 2) in 4/4.
    chords: list of (root pc, quality); each lasts bars_per_chord[i] bars (or a half bar when
    chords_per_bar says 2 for its bar). Returns the list of (start s, end s, root pc, quality)."""
    score = Score(bpm, 4, 4)
    score.bend = max(-8192, min(8191, int(round(cents / 200.0 * 8192)))) if cents else 0
    for channel, number in enumerate(programs):
        score.program(channel, number)
    beat_s = 60.0 / bpm
    t = beat_s * 4  # one silent bar first
    timeline = []
    melody_pitch = 72
    for i, (root, quality) in enumerate(chords):
        length_s = bars_per_chord[i] * 4 * beat_s
        voicing = chord_pitches(root, quality, low=rng.choice((52, 55, 57)))
        for beat in range(int(round(length_s / beat_s))):
            bt = t + beat * beat_s + rng.gauss(0, 0.006)
            if beat % 2 == 0:
                for p in voicing:
                    score.note(0, p, bt, beat_s * 1.9, 70 + rng.randint(-6, 6))
            bass = 36 + (root - 36) % 12
            score.note(2, bass if beat % 2 == 0 else bass + QUALITIES[quality][2], bt, beat_s * 0.95,
                       95 + rng.randint(-6, 6))
            # Melody: chord tones on strong beats, scale steps between.
            if beat % 2 == 0 or scale is None:
                targets = [60 + (root + s - 60) % 12 + o for s in QUALITIES[quality] for o in (0, 12)]
                melody_pitch = min(targets, key=lambda p: abs(p - melody_pitch) + rng.random() * 3)
            else:
                tonic, steps = scale
                pcs = [(tonic + s) % 12 for s in steps]
                options = [p for p in range(melody_pitch - 3, melody_pitch + 4) if p % 12 in pcs and p != melody_pitch]
                melody_pitch = rng.choice(options) if options else melody_pitch
            melody_pitch = max(62, min(84, melody_pitch))
            score.note(1, melody_pitch, bt + 0.01, beat_s * 0.9, 80 + rng.randint(-8, 8))
        timeline.append((t, t + length_s, root, quality))
        t += length_s
    score.save(path)
    return timeline


# --- sections -----------------------------------------------------------------------------------------

ARRANGEMENTS = ["ABABCB", "ABACAB", "ABCABC", "ABABCBA", "AABABCB", "ABCBAB", "ABABCB", "ABCACB"]


def write_sections_set(out_dir, seed):
    """Songs of 8-bar parts; returns entries with part start times, labels and the end time."""
    rng = random.Random(seed)
    os.makedirs(out_dir, exist_ok=True)
    entries = []
    for index, arrangement in enumerate(ARRANGEMENTS):
        bpm = rng.randint(92, 136)
        tonic = rng.randrange(12)
        name = f"sections_{index:02d}_{arrangement}_{bpm}bpm"
        path = os.path.join(out_dir, name + ".mid")
        parts = make_parts(rng, tonic)
        bounds = write_song(path, arrangement, parts, bpm, rng)
        entries.append({"name": name, "midi": path, "arrangement": arrangement,
                        "starts": [b[0] for b in bounds], "end": bounds[-1][1], "labels": list(arrangement)})
    return entries


def make_parts(rng, tonic):
    """Three contrasting parts: each its own progression, programs, register and drum groove."""
    major = MAJOR_DEGREES
    verse = rng.choice([["I", "vi", "IV", "V"], ["I", "iii", "IV", "V"], ["vi", "IV", "I", "V"]])
    chorus = rng.choice([["IV", "V", "iii", "vi"], ["IV", "I", "V", "vi"], ["ii", "V", "I", "IV"]])
    bridge = rng.choice([["vi", "iii", "IV", "IV"], ["ii", "iii", "IV", "V"], ["vi", "V", "IV", "V"]])
    def part(numerals, programs, groove, low, velocity):
        chords = [((tonic + major[n][0]) % 12, major[n][1]) for n in numerals * 2]
        return {"chords": chords, "programs": programs, "groove": groove, "low": low, "velocity": velocity}
    return {"A": part(verse, (0, 33), "light", 52, 70),
            "B": part(chorus, (48, 34), "full", 57, 95),
            "C": part(bridge, (19, 32), "half", 50, 80)}


def write_song(path, arrangement, parts, bpm, rng):
    score = Score(bpm, 4, 4)
    beat_s = 60.0 / bpm
    channels = {}
    bounds = []
    t = beat_s * 4
    for label in arrangement:
        part = parts[label]
        base = 2 * "ABC".index(label)
        channels.setdefault(base, part["programs"][0])
        channels.setdefault(base + 1, part["programs"][1])
        start = t
        for root, quality in part["chords"]:
            voicing = chord_pitches(root, quality, low=part["low"])
            for beat in range(4):
                bt = t + beat * beat_s + rng.gauss(0, 0.006)
                if part["groove"] == "light" or beat % 2 == 0:
                    for p in voicing:
                        score.note(base, p, bt, beat_s * (0.9 if part["groove"] == "light" else 1.9),
                                   part["velocity"] + rng.randint(-5, 5))
                bass = 36 + (root - 36) % 12
                score.note(base + 1, bass + (12 if part["groove"] == "full" and beat % 2 else 0), bt, beat_s * 0.9,
                           part["velocity"] + 10)
                for s in range(2):
                    st = bt + s * beat_s / 2
                    if part["groove"] == "full":
                        score.note(DRUM_CHANNEL, 42 if s else (36 if beat % 2 == 0 else 38), st, 0.05, 100)
                        if s == 0 and beat % 2 == 1:
                            score.note(DRUM_CHANNEL, 46, st, 0.1, 70)
                    elif part["groove"] == "light":
                        score.note(DRUM_CHANNEL, 42, st, 0.05, 60 + 20 * (s == 0))
                        if s == 0 and beat == 0:
                            score.note(DRUM_CHANNEL, 36, st, 0.1, 80)
                    elif s == 0:
                        score.note(DRUM_CHANNEL, 51, st, 0.1, 75)
                        if beat == 0:
                            score.note(DRUM_CHANNEL, 36, st, 0.1, 90)
                        if beat == 2:
                            score.note(DRUM_CHANNEL, 40, st, 0.1, 90)
            t += 4 * beat_s
        bounds.append((start, t))
    for channel, number in channels.items():
        score.program(channel, number)
    score.save(path)
    return bounds


# --- chords -------------------------------------------------------------------------------------------

def write_chords_set(out_dir, seed, count=24):
    """Progressions with triads, sevenths and sixths; returns entries with chord intervals and the grid."""
    rng = random.Random(seed)
    os.makedirs(out_dir, exist_ok=True)
    entries = []
    for index in range(count):
        bpm = rng.randint(60, 160)
        tonic = rng.randrange(12)
        minor = index % 3 == 2
        degrees = MINOR_DEGREES if minor else MAJOR_DEGREES
        numerals = diatonic_walk(rng, minor, 12)
        chords, bars = [], []
        for numeral in numerals:
            step, triad, seventh, sixth = degrees[numeral]
            pick = rng.random()
            quality = seventh if pick < 0.4 else (sixth if pick < 0.6 and sixth else triad)
            chords.append(((tonic + step) % 12, quality))
        # Two chords in every third bar: the chord and the next one share the bar.
        i = 0
        while i < len(chords):
            if rng.random() < 0.35 and i + 1 < len(chords):
                bars += [0.5, 0.5]
                i += 2
            else:
                bars.append(1)
                i += 1
        programs = PROGRAM_TRIPLES[index % len(PROGRAM_TRIPLES)]
        name = f"chords_{index:02d}_{NOTE_NAMES[tonic].replace('#', 's')}{'m' if minor else ''}_{bpm}bpm"
        path = os.path.join(out_dir, name + ".mid")
        timeline = write_harmonic_piece(path, chords, bars, bpm, programs, rng,
                                        scale=(tonic, MINOR_SCALE if minor else MAJOR_SCALE))
        beat_s = 60.0 / bpm
        end = timeline[-1][1]
        eighths = [i * beat_s / 2 for i in range(int(round(end / (beat_s / 2))) + 1)]
        entries.append({"name": name, "midi": path, "bpm": bpm,
                        "chords": [[s, e, f"{NOTE_NAMES[r]}:{q}"] for s, e, r, q in timeline],
                        "eighths": eighths, "beats": eighths[::2], "firstDownbeatIndex": 0, "beatsPerBar": 8})
    return entries


def write_all(out_dir, seed):
    sets = {
        "rhythm": write_rhythm_set(os.path.join(out_dir, "rhythm"), seed),
        "key": write_key_set(os.path.join(out_dir, "key"), seed + 1),
        "sections": write_sections_set(os.path.join(out_dir, "sections"), seed + 2),
        "chords": write_chords_set(os.path.join(out_dir, "chords"), seed + 3),
    }
    with open(os.path.join(out_dir, "truth.json"), "w") as f:
        json.dump(sets, f, indent=1)
    return sets


if __name__ == "__main__":
    import sys
    write_all(sys.argv[1] if len(sys.argv) > 1 else "generated", int(sys.argv[2]) if len(sys.argv) > 2 else 31)
