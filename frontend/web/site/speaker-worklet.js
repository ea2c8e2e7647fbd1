// The PC speaker's samples, as the game renders them, played from a short
// queue.
//
// The device takes its samples in callbacks of several render quanta at once
// (baseLatency long: 10 ms, 3-4 quanta, in chromium on Linux), and the game's
// thread sends what each of its turns made, every 7 ms or so, now and then after a pause
// of up to some 25 ms. So the queue keeps a reserve: its low point, what is
// left just after the device's pull, is held near `reserve`. Playing starts
// once the queue holds the reserve plus one callback, so the first pull leaves
// the reserve in hand; what came in beyond that since the last callback is
// left out then, before anything plays. Once a second the low point (its 10th
// percentile, so that one pause does not count) is compared with the reserve,
// and over the next second the queue is steered back by leaving out or
// repeating one sample in 64, which no ear notices: that takes up the
// difference between the page's clock and the device's. If the queue runs dry
// all the same, the last level is held (as the cone would), the run counts as
// an underrun and the reserve grows by a step, up to a limit. A queue longer
// than `limit` (after the page stalled and caught up) is cut back at once: the
// limit bounds how long a sample waits here.
const QUANTA_PER_WINDOW = 344;  // about a second of render quanta

class Speaker extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const frames = (ms) => Math.round((sampleRate * ms) / 1000);
    const given = (options && options.processorOptions) || {};
    this.blocks = [];
    this.offset = 0;           // samples of blocks[0] already played
    this.queued = 0;
    this.playing = false;
    this.level = 0;
    this.callback = Math.max(128, Math.ceil(frames(given.callbackMs || 10) / 128) * 128);
    this.step = frames(2);
    this.slack = frames(2);    // the low point may be this far off the reserve
    this.reserve = frames(22);
    this.maxReserve = frames(24);
    // 3 ms in the program before a send, 44 ms here and one 2.9-ms quantum: at most 50 ms.
    this.limit = Math.max(frames(44), this.maxReserve + this.callback + frames(8));
    this.lows = new Int32Array(QUANTA_PER_WINDOW);
    this.nLows = 0;
    this.steer = 0;            // samples still to leave out (> 0) or repeat (< 0)
    this.stats = { received: 0, nonSilent: 0, underruns: 0, dropped: 0, skipped: 0, thinned: 0, stretched: 0, peak: 0,
      queueMs: 0, maxQueueMs: 0, lowMs: 0, minLowMs: Infinity, reserveMs: 0, limitMs: 1000 * this.limit / sampleRate,
      callbackMs: 1000 * this.callback / sampleRate, quantumMs: 128000 / sampleRate, queueHist: new Array(64).fill(0) };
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
        this.nLows = 0; this.steer = 0;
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

  // Once a window of quanta: how far the queue's low point is from the reserve.
  judge() {
    const lows = this.lows.subarray(0, this.nLows).sort();
    const low = lows[Math.floor(this.nLows / 10)];
    this.nLows = 0;
    this.stats.lowMs = (1000 * low) / sampleRate;
    const off = low - this.reserve;
    this.steer = off > this.slack || off < -this.slack ? off : 0;
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const start = this.reserve + this.callback;
    if (!this.playing && this.queued >= start) {
      // What came in since the last callback beyond the start is older than
      // the sound can be now: it is skipped, once, before anything plays.
      this.playing = true;
      this.drop(this.queued - start, 'skipped');
    } else if (this.queued > this.limit) {
      this.drop(this.queued - start, 'dropped');
    }
    let i = 0;
    if (this.playing) {
      const hist = this.stats.queueHist;
      hist[Math.min(hist.length - 1, Math.floor((1000 * this.queued) / sampleRate))]++;
      const waitMs = (1000 * this.queued) / sampleRate;
      if (waitMs > this.stats.maxQueueMs) this.stats.maxQueueMs = waitMs;
      if (this.steer < 0) {  // the level held a sample or two longer
        const k = Math.min(-this.steer, out.length >> 6);
        for (; i < k; i++) out[i] = this.level;
        this.steer += k; this.stats.stretched += k;
      }
      while (i < out.length && this.blocks.length) {
        const b = this.blocks[0];
        const k = Math.min(out.length - i, b.length - this.offset);
        out.set(b.subarray(this.offset, this.offset + k), i);
        i += k; this.offset += k; this.queued -= k;
        if (this.offset === b.length) { this.blocks.shift(); this.offset = 0; }
      }
      if (i > 0) this.level = out[i - 1];
      if (i < out.length) {
        this.stats.underruns++;
        this.playing = false;
        this.reserve = Math.min(this.reserve + this.step, this.maxReserve);
        this.nLows = 0; this.steer = 0;
      } else {
        if (this.steer > 0) {
          const k = Math.min(this.steer, out.length >> 6);
          const before = this.stats.thinned;
          this.drop(k, 'thinned');
          this.steer -= this.stats.thinned - before;
        }
        this.lows[this.nLows++] = this.queued;
        this.stats.minLowMs = Math.min(this.stats.minLowMs, (1000 * this.queued) / sampleRate);
        if (this.nLows === this.lows.length) this.judge();
      }
    }
    for (; i < out.length; i++) out[i] = this.level;
    this.stats.queueMs = (1000 * this.queued) / sampleRate;
    this.stats.reserveMs = (1000 * this.reserve) / sampleRate;
    this.sinceReport += out.length;
    if (this.sinceReport >= sampleRate / 4) {
      this.sinceReport = 0;
      this.port.postMessage(Object.assign({}, this.stats, { queueHist: this.stats.queueHist.slice() }));
    }
    return true;
  }
}
registerProcessor('zarvok-speaker', Speaker);
