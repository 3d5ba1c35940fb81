#!/usr/bin/env python3
"""Compares song_file_tool's decoding with other decoders.

Renders 20 s of stereo test audio with sox, stores it as 16- and 24-bit WAV and FLAC, as Ogg Vorbis
(oggenc) and as MP3 (lame), decodes every file with `song_file_tool decode` and with the peers, and
compares the PCM data of the results (never the headers):
  - WAV and FLAC: our samples must equal those of `sox` (and of `flac -d` for FLAC) exactly;
  - Ogg Vorbis and MP3: our samples are aligned with ffmpeg's (decoders skip different start delays)
    and the signal-to-noise ratio of the difference must be at least 50 dB.
Also prints what `song_file_tool levels` and `metadata` say about the render.

usage: compare_decoders.py PATH_TO_SONG_FILE_TOOL [WORK_FOLDER]
Needs sox, flac, oggenc, lame and ffmpeg on the PATH. Exit code 1 when a comparison fails.
"""

import array
import math
import os
import struct
import subprocess
import sys
import tempfile


def run(arguments):
    subprocess.run(arguments, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def read_wav(path):
    """Returns (channels, bits, is_float, raw PCM bytes, samples as a flat list of floats)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] not in (b"RIFF", b"RF64") or data[8:12] != b"WAVE":
        raise ValueError(path + " is no WAV file")
    position, fmt, pcm = 12, None, None
    while position + 8 <= len(data):
        chunk_id, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk_id == b"fmt ":
            fmt = body
        elif chunk_id == b"data":
            pcm = body
        position += 8 + size + (size & 1)
    tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == 0xFFFE:
        tag = struct.unpack("<H", fmt[24:26])[0]
    is_float = tag == 3
    frame = channels * bits // 8
    pcm = pcm[: len(pcm) - len(pcm) % frame]
    if is_float:
        samples = array.array("f")
        samples.frombytes(pcm)
    elif bits == 16:
        ints = array.array("h")
        ints.frombytes(pcm)
        samples = [v / 32768.0 for v in ints]
    elif bits == 24:
        samples = [int.from_bytes(pcm[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, len(pcm), 3)]
    else:
        raise ValueError("unsupported bit depth %d in %s" % (bits, path))
    return channels, bits, is_float, pcm, list(samples)


def mono(samples, channels):
    return [sum(samples[i:i + channels]) / channels for i in range(0, len(samples) - channels + 1, channels)]


def best_lag(ours, reference, max_lag):
    """Lag d (our frame i + d matches reference frame i) that maximises the correlation of an excerpt."""
    start, length = 20000, 2048
    excerpt = reference[start:start + length]
    best, best_value = 0, -1e300
    for lag in range(-max_lag, max_lag + 1):
        segment = ours[start + lag:start + lag + length]
        if len(segment) < length:
            continue
        value = sum(a * b for a, b in zip(segment, excerpt))
        if value > best_value:
            best, best_value = lag, value
    return best


def snr_db(ours, reference, channels, lag):
    signal = noise = 0.0
    frames = min(len(ours) // channels - max(lag, 0), len(reference) // channels - max(-lag, 0))
    for frame in range(max(-lag, 0), frames):
        for c in range(channels):
            r = reference[frame * channels + c]
            o = ours[(frame + lag) * channels + c]
            signal += r * r
            noise += (o - r) * (o - r)
    return float("inf") if noise == 0 else 10 * math.log10(signal / noise), frames


def main():
    tool = os.path.abspath(sys.argv[1])
    folder = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="lirado-compare-")
    os.makedirs(folder, exist_ok=True)
    path = lambda name: os.path.join(folder, name)
    failures = 0

    for bits in (16, 24):
        run(["sox", "-n", "-r", "44100", "-c", "2", "-b", str(bits), path("render%d.wav" % bits), "synth", "20",
             "sine", "220-880", "pinknoise", "vol", "0.4", "remix", "1", "2", "fade", "0.1", "20", "0.5"])
        run(["flac", "-s", "-f", "-o", path("render%d.flac" % bits), path("render%d.wav" % bits)])

    run(["oggenc", "-Q", "-q", "6", "-o", path("render.ogg"), path("render16.wav")])
    run(["lame", "--silent", "-b", "192", path("render16.wav"), path("render.mp3")])

    print("%-18s %-10s %-40s %s" % ("file", "peer", "result", "ok"))
    for bits in (16, 24):
        for kind in ("wav", "flac"):
            name = "render%d.%s" % (bits, kind)
            ours = path("ours-" + name + ".wav")
            output = subprocess.run([tool, "decode", path(name), ours], capture_output=True, text=True).stdout.strip()
            if output != "ok":
                print("%-18s %-10s %-40s %s" % (name, "-", "decode said " + output, "FAIL"))
                failures += 1
                continue
            peers = {"sox": path("sox-" + name + ".wav")}
            run(["sox", path(name), peers["sox"]])
            if kind == "flac":
                peers["flac -d"] = path("flacd-" + name + ".wav")
                run(["flac", "-s", "-d", "-f", "-o", peers["flac -d"], path(name)])
            our_channels, our_bits, _, our_pcm, _ = read_wav(ours)
            for peer, peer_file in peers.items():
                peer_channels, peer_bits, _, peer_pcm, _ = read_wav(peer_file)
                same = our_pcm == peer_pcm and our_channels == peer_channels and our_bits == peer_bits
                result = "%d-bit PCM %s (%d bytes)" % (our_bits, "identical" if same else "DIFFERENT", len(our_pcm))
                print("%-18s %-10s %-40s %s" % (name, peer, result, "ok" if same else "FAIL"))
                failures += 0 if same else 1

    for name in ("render.ogg", "render.mp3"):
        ours = path("ours-" + name + ".wav")
        output = subprocess.run([tool, "decode", path(name), ours], capture_output=True, text=True).stdout.strip()
        if output != "ok":
            print("%-18s %-10s %-40s %s" % (name, "-", "decode said " + output, "FAIL"))
            failures += 1
            continue
        reference_file = path("ffmpeg-" + name + ".wav")
        run(["ffmpeg", "-v", "error", "-y", "-i", path(name), "-c:a", "pcm_f32le", reference_file])
        channels, _, _, _, our_samples = read_wav(ours)
        _, _, _, _, reference = read_wav(reference_file)
        lag = best_lag(mono(our_samples, channels), mono(reference, channels), 2400)
        snr, frames = snr_db(our_samples, reference, channels, lag)
        good = snr >= 50.0
        result = "SNR %.1f dB over %d frames, start offset %d" % (snr, frames, lag)
        print("%-18s %-10s %-40s %s" % (name, "ffmpeg", result, "ok" if good else "FAIL"))
        failures += 0 if good else 1

    for command in ("levels", "metadata"):
        print("\n$ song_file_tool %s render16.flac" % command)
        print(subprocess.run([tool, command, path("render16.flac")], capture_output=True, text=True).stdout.rstrip())

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
