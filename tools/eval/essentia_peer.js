// Runs one essentia.js analysis on a WAV file and prints the result as one JSON line.
// essentia.js is AGPL: it is only ever run here, as a separate outside process, and never linked.
//
//   node essentia_peer.js beats  <file.wav>
//   node essentia_peer.js key    <file.wav>
//   node essentia_peer.js chords <file.wav> <beats.txt>   (one beat time in seconds per line)
//
// "computeSeconds" covers the analysis only (not node start-up, module load or WAV decoding).
'use strict';

const fs = require('fs');
const { Essentia, EssentiaWASM } = require('essentia.js');

/** Reads a PCM16/PCM24/PCM32/float32 WAV file and returns { sampleRate, mono: Float32Array }. */
function readWavMono(path) {
  const buf = fs.readFileSync(path);
  if (buf.toString('ascii', 0, 4) !== 'RIFF' || buf.toString('ascii', 8, 12) !== 'WAVE')
    throw new Error(`${path}: not a RIFF/WAVE file`);
  let pos = 12, fmt = null, data = null;
  while (pos + 8 <= buf.length) {
    const id = buf.toString('ascii', pos, pos + 4);
    const size = buf.readUInt32LE(pos + 4);
    const body = pos + 8;
    if (id === 'fmt ') {
      fmt = { format: buf.readUInt16LE(body), channels: buf.readUInt16LE(body + 2),
              sampleRate: buf.readUInt32LE(body + 4), bits: buf.readUInt16LE(body + 14) };
      if (fmt.format === 0xFFFE && size >= 26) fmt.format = buf.readUInt16LE(body + 24);
    } else if (id === 'data') {
      data = { start: body, size: Math.min(size, buf.length - body) };
    }
    pos = body + size + (size & 1);
  }
  if (!fmt || !data) throw new Error(`${path}: missing fmt or data chunk`);
  const bytes = fmt.bits / 8;
  const frames = Math.floor(data.size / (bytes * fmt.channels));
  const mono = new Float32Array(frames);
  for (let i = 0; i < frames; ++i) {
    let sum = 0;
    for (let c = 0; c < fmt.channels; ++c) {
      const at = data.start + (i * fmt.channels + c) * bytes;
      let v;
      if (fmt.format === 3 && fmt.bits === 32) v = buf.readFloatLE(at);
      else if (fmt.bits === 16) v = buf.readInt16LE(at) / 32768;
      else if (fmt.bits === 24) v = buf.readIntLE(at, 3) / 8388608;
      else if (fmt.bits === 32) v = buf.readInt32LE(at) / 2147483648;
      else throw new Error(`${path}: unsupported sample format`);
      sum += v;
    }
    mono[i] = sum / fmt.channels;
  }
  return { sampleRate: fmt.sampleRate, mono };
}

function toMajMin(label) {
  // essentia chord labels: "C", "C#m", "Bb" ...; returns mir_eval syntax.
  const m = /^([A-G])([#b]?)(m?)$/.exec(label);
  if (!m) return 'N';
  return `${m[1]}${m[2]}:${m[3] ? 'min' : 'maj'}`;
}

function main() {
  const [task, wavPath, beatsPath] = process.argv.slice(2);
  if (!task || !wavPath) throw new Error('usage: essentia_peer.js beats|key|chords <file.wav> [beats.txt]');
  const { sampleRate, mono } = readWavMono(wavPath);
  if (sampleRate !== 44100) throw new Error(`${wavPath}: expected 44100 Hz, got ${sampleRate}`);
  const essentia = new Essentia(EssentiaWASM);
  const signal = essentia.arrayToVector(mono);
  const started = process.hrtime.bigint();
  let out;
  if (task === 'beats') {
    const r = essentia.RhythmExtractor2013(signal, 208, 'multifeature', 40);
    out = { tempo: r.bpm, beats: Array.from(essentia.vectorToArray(r.ticks)) };
  } else if (task === 'key') {
    const r = essentia.KeyExtractor(signal);
    out = { key: r.key, scale: r.scale, strength: r.strength };
  } else if (task === 'chords') {
    if (!beatsPath) throw new Error('chords needs a beats file');
    const beats = fs.readFileSync(beatsPath, 'utf8').split(/\s+/).filter((s) => s.length).map(Number);
    const frameSize = 4096, hopSize = 2048;
    const frames = essentia.FrameGenerator(mono, frameSize, hopSize);
    const pcp = new EssentiaWASM.VectorVectorFloat();
    for (let i = 0; i < frames.size(); ++i) {
      const windowed = essentia.Windowing(frames.get(i), true, frameSize, 'blackmanharris62');
      const spectrum = essentia.Spectrum(windowed.frame, frameSize);
      const peaks = essentia.SpectralPeaks(spectrum.spectrum, 0.00001, 5000, 100, 40, 'magnitude', sampleRate);
      const hpcp = essentia.HPCP(peaks.frequencies, peaks.magnitudes, true, 500, 8, 5000, false, 40, false,
                                 'unitMax', 440, sampleRate, 12, 'squaredCosine', 1);
      pcp.push_back(hpcp.hpcp);
    }
    const r = essentia.ChordsDetectionBeats(pcp, essentia.arrayToVector(new Float32Array(beats)),
                                            'interbeat_median', hopSize, sampleRate);
    const labels = [];
    for (let i = 0; i < r.chords.size(); ++i) labels.push(toMajMin(r.chords.get(i)));
    // One label per interval between consecutive beats.
    out = { segments: labels.map((label, i) => [beats[i], beats[i + 1], label]).filter((s) => s[1] !== undefined) };
  } else {
    throw new Error(`unknown task ${task}`);
  }
  out.computeSeconds = Number(process.hrtime.bigint() - started) / 1e9;
  out.durationSeconds = mono.length / sampleRate;
  process.stdout.write(JSON.stringify(out) + '\n');
}

try {
  main();
} catch (err) {
  process.stderr.write(`essentia_peer: ${err.message}\n`);
  process.exit(1);
}
