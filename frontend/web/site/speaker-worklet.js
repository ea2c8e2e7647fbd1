// The PC speaker's samples, as the game renders them, played from a short
// queue. Playing starts once the queue holds its cushion; if it runs dry the
// last level is held (as the cone would), the run counts as an underrun and
// the cushion grows by a step for the rest of the run (this page and device
// need it), up to a limit. If the queue grows longer than the cushion needs
// (after the page stalled and caught up), it is worked off by leaving out one
// sample in 64, which no ear notices; only a queue far too long is cut at once.
class Speaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.offset = 0;           // samples of blocks[0] already played
    this.queued = 0;
    this.playing = false;
    this.level = 0;
    this.step = Math.round(sampleRate * 0.004);
    this.cushion = 3 * this.step;            // 12 ms to start with
    this.maxCushion = Math.round(sampleRate * 0.036);
    this.stats = { received: 0, nonSilent: 0, underruns: 0, dropped: 0, thinned: 0, queueMs: 0, maxQueueMs: 0, peak: 0,
      cushionMs: 0 };
    this.sinceReport = 0;
    // Blocks of samples come from the program's thread through a port of
    // their own; the node's port carries the rest.
    const take = (e) => {
      const d = e.data;
      if (d instanceof Float32Array) {
        this.blocks.push(d);
        this.queued += d.length;
        this.stats.received += d.length;
        for (let i = 0; i < d.length; i++) {
          const v = Math.abs(d[i]);
          if (v > 1e-3) this.stats.nonSilent++;
          if (v > this.stats.peak) this.stats.peak = v;
        }
      } else if (d && d.flush) {
        this.blocks = []; this.offset = 0; this.queued = 0; this.playing = false;
      } else if (d && d.feed) {
        if (this.feed) this.feed.close();
        this.feed = d.feed;
        this.feed.onmessage = take;
      }
    };
    this.port.onmessage = take;
  }

  drop(n, counter) {
    while (n > 0 && this.blocks.length) {
      const left = this.blocks[0].length - this.offset;
      const k = Math.min(left, n);
      this.offset += k; this.queued -= k; n -= k; this.stats[counter] += k;
      if (this.offset === this.blocks[0].length) { this.blocks.shift(); this.offset = 0; }
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (this.queued > this.cushion + 12 * this.step) this.drop(this.queued - this.cushion - this.step, 'dropped');
    const thin = this.playing && this.queued > this.cushion + 2 * this.step;
    if (!this.playing && this.queued >= this.cushion) this.playing = true;
    let i = 0;
    if (this.playing) {
      while (i < out.length && this.blocks.length) {
        const b = this.blocks[0];
        const k = Math.min(out.length - i, b.length - this.offset);
        out.set(b.subarray(this.offset, this.offset + k), i);
        i += k; this.offset += k; this.queued -= k;
        if (this.offset === b.length) { this.blocks.shift(); this.offset = 0; }
      }
      if (thin) this.drop(out.length >> 6, 'thinned');
      if (i > 0) this.level = out[i - 1];
      if (i < out.length) {
        this.stats.underruns++;
        this.playing = false;
        this.cushion = Math.min(this.cushion + this.step, this.maxCushion);
      }
    }
    for (; i < out.length; i++) out[i] = this.level;
    const ms = (1000 * this.queued) / sampleRate;
    this.stats.queueMs = ms;
    this.stats.cushionMs = (1000 * this.cushion) / sampleRate;
    if (ms > this.stats.maxQueueMs) this.stats.maxQueueMs = ms;
    this.sinceReport += out.length;
    if (this.sinceReport >= sampleRate / 4) {
      this.sinceReport = 0;
      this.port.postMessage(Object.assign({}, this.stats));
    }
    return true;
  }
}
registerProcessor('zarvok-speaker', Speaker);
