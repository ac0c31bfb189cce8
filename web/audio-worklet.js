// The speaker's samples on the browser's audio thread. The game renders
// them on the page's thread (the same synthesis as the window's) and sends
// them here in blocks; this side asks for the next block while it still
// has some 46 ms in hand, and plays silence only if the page falls behind.
'use strict';

class SpeakerProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.offset = 0;  // into blocks[0]
    this.queued = 0;  // samples waiting
    this.asked = 0;   // samples asked for and not yet come
    this.port.onmessage = (e) => {
      this.blocks.push(e.data);
      this.queued += e.data.length;
      this.asked = Math.max(0, this.asked - e.data.length);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    let done = 0;
    while (done < out.length && this.blocks.length) {
      const block = this.blocks[0];
      const n = Math.min(out.length - done, block.length - this.offset);
      out.set(block.subarray(this.offset, this.offset + n), done);
      done += n;
      this.offset += n;
      this.queued -= n;
      if (this.offset === block.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    out.fill(0, done);
    if (this.queued + this.asked < 2048) {
      this.asked += 1024;
      this.port.postMessage(1024);
    }
    return true;
  }
}

registerProcessor('grimblewheel-speaker', SpeakerProcessor);
