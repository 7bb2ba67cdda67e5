/*
 * Decodes an MPEG audio stream on its own thread, pulling bytes from the input stage's PullBuffer
 * and writing PCM, each frame after a frame-marker event, into an EventBuffer it owns. A Source
 * lets the same sync and header searches run over the live input or over a file's first bytes in
 * memory, which songLength hands to a separate probe decoder. The header search publishes the
 * stream facts under streamM_ for statistics, media information, seeking and decoder setup. A seek
 * passes its frame number through pendingFrame_, and the buffer's clear count tells the frame loop
 * to drop work begun before the clear.
 */
#include "player/mpegdecoder.h"

#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/base/bytes.h"
#include "player/localfileinput.h"
#include "player/logfile.h"
#include "player/playercontext.h"
#include "player/preferences.h"
#include "player/pullbuffer.h"

using mpegaudio::MpegHeader;

namespace {

constexpr int32_t kFrequencyLimit = 24000;
constexpr int32_t kDefaultOutputKb = 512;
constexpr int32_t kMinOutputKb = 64;
constexpr int32_t kMaxOutputKb = 64 * 1024;
// Enough of a file for every round of the header search.
constexpr size_t kSongLengthProbeBytes = 256 * 1024;

const char* const kCannotPlay = "Tessolar cannot play this file/stream. This file/stream may be corrupted.";
const char* const kCannotRead = "Cannot read MP3 data from input plugin.";
const char* const kCannotWrite = "Cannot write audio data to output buffer.";

// Reads four bytes as an unsigned big-endian value and reinterprets it as signed, so a field with
// its top bit set comes out negative.
int32_t bigEndian32(const uint8_t* p) { return static_cast<int32_t>(platform::readBe32(p)); }

bool isSyncPair(const uint8_t* p) { return p[0] == 0xFF && ((p[1] & 0xF0) == 0xF0 || (p[1] & 0xF0) == 0xE0); }

// The sample rate by MPEG version and index, as the media information
// reports it.
int32_t statisticsSampleRate(const MpegHeader& h) {
  static const int32_t kMpeg1[3] = {44100, 48000, 32000};
  static const int32_t kMpeg2[3] = {22050, 24000, 16000};
  if (h.sampleRateIndex < 0 || h.sampleRateIndex > 2) return 0;
  if (h.id == 1) return kMpeg1[h.sampleRateIndex];
  int32_t rate = kMpeg2[h.sampleRateIndex];
  return h.sync == 2 ? rate / 2 : rate;
}

// Samples per channel in one frame: Layer II keeps 1152 at the lower
// rates, only Layer III halves it.
int32_t samplesPerFrame(const MpegHeader& h) {
  int32_t n = mpegaudio::headerSamplesPerFrame(h);
  return n > 0 ? n : (h.id == 1 ? 1152 : 576);
}

}  // namespace

bool parseXingHeader(const uint8_t* frame, size_t length, const MpegHeader& header, XingVbrHeader& out) {
  // The tag sits after the four-byte frame header and the side information, whose length depends
  // on MPEG-1 versus other versions and on mono (mode 3) versus the other modes.
  size_t offset = header.id == 1 ? (header.mode == 3 ? 21 : 36) : (header.mode == 3 ? 13 : 21);
  // The tag and its flags word must fit; a frame too short or without the tag returns false and
  // leaves out untouched.
  if (length < offset + 8 || std::memcmp(frame + offset, "Xing", 4) != 0) return false;
  XingVbrHeader x;
  size_t pos = offset + 4;
  x.flags = bigEndian32(frame + pos);
  pos += 4;
  // A header whose announced fields run past the bytes at hand is taken as
  // no header at all.
  auto need = [&](size_t n) { return pos + n <= length; };
  // The optional fields follow in flag order: frame count, byte count, the 100-byte table,
  // quality.
  if (x.flags & XingVbrHeader::kFramesFlag) {
    if (!need(4)) return false;
    x.frames = bigEndian32(frame + pos);
    pos += 4;
  }
  if (x.flags & XingVbrHeader::kBytesFlag) {
    if (!need(4)) return false;
    x.bytes = bigEndian32(frame + pos);
    pos += 4;
  }
  if (x.flags & XingVbrHeader::kTocFlag) {
    if (!need(100)) return false;
    std::memcpy(x.toc, frame + pos, 100);
    pos += 100;
  }
  if (x.flags & XingVbrHeader::kQualityFlag) {
    if (!need(4)) return false;
    x.quality = bigEndian32(frame + pos);
    pos += 4;
  }
  static const int32_t kRates[3] = {44100, 48000, 32000};
  x.mpeg1 = header.id == 1;
  // Other versions halve the MPEG-1 rate, so index 0 gives 44100 for MPEG-1 and 22050 otherwise;
  // an index outside 0..2 gives 0.
  x.sampleRate = header.sampleRateIndex >= 0 && header.sampleRateIndex <= 2
                     ? kRates[header.sampleRateIndex] >> (header.id == 1 ? 0 : 1)
                     : 0;
  // out is written only on success, and then as a whole.
  out = x;
  return true;
}

// Where the searches read from: the input PullBuffer, or a file's first
// bytes in memory (the song length query).
class MpegDecoder::Source {
 public:
  virtual ~Source() = default;
  // read exposes up to bytes at data without consuming them; release then consumes that many bytes
  // from the front, and release(0) leaves the position where it was.
  virtual ErrorCode read(size_t bytes, bool blocking, const uint8_t*& data, size_t& got) = 0;
  virtual void release(size_t consumed) = 0;
  virtual bool reportsErrors() const = 0;
};

class MpegDecoder::InputSource : public MpegDecoder::Source {
 public:
  explicit InputSource(MpegDecoder& owner) : owner_(owner) {}
  ErrorCode read(size_t bytes, bool blocking, const uint8_t*& data, size_t& got) override {
    // Partial reads are allowed, so a search near the end of a stream still sees the last bytes.
    return owner_.readInput(bytes, blocking, true, data, got);
  }
  void release(size_t consumed) override { owner_.input_->endRead(consumed); }
  bool reportsErrors() const override { return true; }

 private:
  MpegDecoder& owner_;
};

class MpegDecoder::MemorySource : public MpegDecoder::Source {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // The blocking flag means nothing in memory; at the end of the bytes the answer is end of
  // stream, otherwise up to the requested count from the current position.
  ErrorCode read(size_t bytes, bool, const uint8_t*& data, size_t& got) override {
    size_t left = bytes_.size() - pos_;
    if (left == 0) return kError_EndOfStream;
    got = std::min(bytes, left);
    data = bytes_.data() + pos_;
    return kError_NoErr;
  }
  // Clamped, so releasing more than is left simply reaches the end.
  void release(size_t consumed) override { pos_ = std::min(bytes_.size(), pos_ + consumed); }
  // The searches report read errors to the user only when this is true, so the in-memory probe
  // stays silent.
  bool reportsErrors() const override { return false; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

MpegDecoder::MpegDecoder(PlayerContext* context) : PipelineUnit(context) {}

// Exit is signalled before joining so a thread waiting on its semaphores can leave; the join
// happens only if prepare created the thread.
MpegDecoder::~MpegDecoder() {
  signalExit();
  if (thread_.isCreated()) {
    thread_.join();
    logDecode("LMC: Decoder thread exited.\n");
  }
  output_ = nullptr;
}

// The text is formatted here and then passed through "%s", so percent signs in it are not read as
// directives a second time.
void MpegDecoder::logDecode(const char* format, ...) {
  if (!context_ || !context_->log) return;
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  context_->log->logCategory(LogDecode, "%s", text);
}

#define LM_LOG_ERROR(...)                                                \
  do {                                                                   \
    if (context_ && context_->log) context_->log->logError(__VA_ARGS__); \
  } while (0)

// These accessors copy the stream state under streamM_, which headerSearch, initDecoder and
// statisticsFrom also hold while writing it, so another thread never reads a half-updated value.
int32_t MpegDecoder::frameBytes() const {
  platform::CheckedLock lock(streamM_);
  return frameBytes_;
}

int32_t MpegDecoder::bitrate() const {
  platform::CheckedLock lock(streamM_);
  return bitrate_;
}

MpegHeader MpegDecoder::header() const {
  platform::CheckedLock lock(streamM_);
  return header_;
}

bool MpegDecoder::vbrHeader(XingVbrHeader& out) const {
  platform::CheckedLock lock(streamM_);
  if (!vbr_) return false;
  out = *vbr_;
  return true;
}

OutputInfo MpegDecoder::outputInfo() const {
  platform::CheckedLock lock(streamM_);
  return outputInfo_;
}

ErrorCode MpegDecoder::clear() { return PipelineUnit::clear(); }

ErrorCode MpegDecoder::prepare(PullBuffer* input, EventBuffer*& output) {
  // One song per stage: the running thread keeps its buffers.
  if (thread_.isCreated()) return kError_InitFailed;
  // The EventBuffer starts at kInitialOutputBytes and is resized by initDecoder once the PCM frame
  // size is known; the thread is created last, so input_ and the buffer are set before it runs.
  input_ = input;
  eventBuffer_ = std::make_unique<EventBuffer>(kInitialOutputBytes, 0, context_);
  output_ = eventBuffer_.get();
  if (!thread_.create(&MpegDecoder::decoderThread, this)) return kDecoderError_CreateThreadFailed;
  output = eventBuffer_.get();
  return kError_NoErr;
}

void MpegDecoder::setEqualizerEnabled(bool enabled) { mpegaudio::setEqualizerEnabled(enabled); }

void MpegDecoder::setEqualizerTable(const float factors[32]) { mpegaudio::setEqualizerTable(factors); }

// ---------------------------------------------------------------------------
// Reading the input

ErrorCode MpegDecoder::readInput(size_t bytes, bool /*blocking*/, bool allowPartial, const uint8_t*& data, size_t& got,
                                 bool yieldToPause) {
  // Local files are never network streams, so the stream buffering rule
  // (which only such inputs need) has nothing to do here.
  if (!input_) return kError_NullValueInvalid;
  // Loops until data, end of stream, an interrupt, a pause yield or another error comes back.
  for (;;) {
    void* p = nullptr;
    ErrorCode rc = input_->beginRead(p, bytes);
    if (rc == kError_EndOfStream && allowPartial) {
      // The last bytes of a stream are served as they are, so a short
      // file or a last frame behind a bad one is not lost.
      size_t left = input_->used();
      // Only a remainder smaller than the request is served this way; an empty buffer stays end of
      // stream.
      if (left > 0 && left < bytes && input_->beginRead(p, left) == kError_NoErr) {
        data = static_cast<const uint8_t*>(p);
        got = left;
        return kError_NoErr;
      }
      return kError_EndOfStream;
    }
    // No data yet: the input thread is woken to fill the buffer and this thread sleeps, returning
    // Interrupt when sleep reports it.
    if (rc == kError_NoDataAvail) {
      if (inputStage_) inputStage_->wake();
      if (sleep()) return kError_Interrupt;
      // A paused frame loop must not wait here holding its output region:
      // the seek that paused it clears that buffer.
      if (yieldToPause && paused_.load()) return kError_NoDataAvail;
      continue;
    }
    // On success got is the full request; any other code goes back to the caller as it is.
    if (rc == kError_NoErr) {
      data = static_cast<const uint8_t*>(p);
      got = bytes;
    }
    return rc;
  }
}

// Moves the source to the next sync pair at least two bytes past the current position. Each round
// reads kSyncReadBytes, scans offsets 1 through kSyncReadBytes - 1 and releases the bytes before
// the first pair found, so that pair ends up at the front: for a pair at offset 5, i is 4, five
// bytes go and the search returns. With no pair the whole read is released and the next round
// starts; a pair at offset 1 is moved to the front but not accepted, so the next round scans past
// it.
ErrorCode MpegDecoder::syncSearch(Source& source) {
  for (;;) {
    const uint8_t* p = nullptr;
    size_t got = 0;
    ErrorCode rc = source.read(kSyncReadBytes, true, p, got);
    // End of stream and interrupts go back silently; the caller decides what they mean.
    if (rc == kError_EndOfStream || rc == kError_Interrupt) return rc;
    if (rc != kError_NoErr) {
      if (source.reportsErrors()) reportError("%s", kCannotRead);
      return rc;
    }
    size_t i = kSyncReadBytes - 1;
    bool found = false;
    for (size_t k = 1; k + 1 < got && k <= kSyncReadBytes - 1; ++k) {
      if (isSyncPair(p + k)) {
        i = k - 1;
        found = true;
        break;
      }
    }
    size_t skip = std::min(i + 1, got);
    logDecode("Skipped %d bytes in advance frame.\n", static_cast<int>(skip));
    source.release(skip);
    if (found && i > 0 && i < kSyncReadBytes - 1) return kError_NoErr;
  }
}

// Locks onto the stream: up to kHeaderRounds times it looks at the next kHeaderReadBytes without
// consuming them and walks frame by frame from the first header found. Three consecutive frames
// that agree on version, layer option, sample rate index and mode fix the stream facts; otherwise
// a sync search moves the source on and the next round begins, and running out of rounds gives
// kDecoderError_NoSyncFound.
ErrorCode MpegDecoder::headerSearch(Source& source) {
  for (int round = 0; round < kHeaderRounds; ++round) {
    const uint8_t* p = nullptr;
    size_t got = 0;
    // The blocking flag is passed along, but neither source acts on it.
    ErrorCode rc = source.read(kHeaderReadBytes, false, p, got);
    if (rc == kError_Interrupt || rc == kError_EndOfStream) return rc;
    if (rc != kError_NoErr) {
      if (source.reportsErrors()) reportError("%s", kCannotRead);
      return rc;
    }

    // Walk the frames: three in a row that agree with the first one.
    MpegHeader reference{};
    int32_t firstBytes = 0, firstBitrate = 0;
    size_t firstAt = 0, pos = 0;
    int count = 0;
    std::unique_ptr<XingVbrHeader> vbr;
    while (pos < got) {
      MpegHeader h{};
      int32_t bitrate = 0, skip = 0;
      // A result of 0 or less ends the walk; skip is the distance from pos to the header found,
      // which is where firstAt and the next pos are measured from.
      int32_t bytes = mpegaudio::findHeader(p + pos, static_cast<int32_t>(got - pos), &h, &bitrate, &skip);
      if (bytes <= 0) break;
      // Only frames after the first are held to kMaxFrameBytes and to layer options 1 and 2; the
      // first one only sets the reference they must match.
      if (count == 0) {
        reference = h;
        firstBytes = bytes;
        firstBitrate = bitrate;
        firstAt = pos + static_cast<size_t>(skip);
      } else if (bytes > kMaxFrameBytes || (h.layerOption != 1 && h.layerOption != 2) ||
                 h.sampleRateIndex != reference.sampleRateIndex || h.layerOption != reference.layerOption ||
                 h.id != reference.id || h.mode != reference.mode) {
        break;
      }
      if (++count == 3) {
        XingVbrHeader x;
        // The Xing tag is looked for in the first frame only.
        if (parseXingHeader(p + firstAt, got - firstAt, reference, x)) vbr = std::make_unique<XingVbrHeader>(x);
        break;
      }
      // The next header is expected right behind this frame: its skip, its length, then its
      // padding.
      pos += static_cast<size_t>(skip) + static_cast<size_t>(bytes) + static_cast<size_t>(mpegaudio::paddingBytes(h));
    }
    // Nothing is consumed, so decoding later starts from the bytes this search examined.
    source.release(0);
    if (count == 3) {
      // The facts are published together, so readers never see the header of one search with the
      // frame size of another.
      platform::CheckedLock lock(streamM_);
      header_ = reference;
      frameBytes_ = firstBytes;
      bitrate_ = firstBitrate;
      vbr_ = std::move(vbr);
      return kError_NoErr;
    }
    // A failed round moves the source to the next sync pair before the next try.
    rc = syncSearch(source);
    if (rc != kError_NoErr) return rc;
  }
  return kDecoderError_NoSyncFound;
}

// ---------------------------------------------------------------------------
// Stream information

ErrorCode MpegDecoder::canDecode() {
  // Needs the input buffer set by prepare, since the header search runs on the live input.
  if (!input_) {
    LM_LOG_ERROR("CanDecode() called, with no PMI set.\n");
    return kError_PluginNotInitialized;
  }
  InputSource source(*this);
  ErrorCode rc = headerSearch(source);
  if (rc == kError_Interrupt) return rc;
  if (rc != kError_NoErr) {
    logDecode("GetHeadInfo() in CanDecode() could not find the sync marker.\n");
    return rc;
  }
  // 3 when there are no preferences or reading the interval fails.
  int32_t interval = 3;
  if (!context_ || !context_->prefs || context_->prefs->getStreamBufferInterval(&interval) != kError_NoErr)
    interval = 3;
  streamBufferInterval_ = interval;
  return kError_NoErr;
}

ErrorCode MpegDecoder::statistics(MpegStatistics& out) {
  // Refuses only when the stream is still unknown and there is no input to search it on.
  if (frameBytes() < 0 && !input_) return kError_NullValueInvalid;
  InputSource source(*this);
  return statisticsFrom(&source, false, 0, out);
}

ErrorCode MpegDecoder::statisticsFrom(Source* source, bool haveFile, int32_t fileSize, MpegStatistics& out) {
  // The length comes from the input stage unless the caller passes the file size.
  if (!inputStage_ && !haveFile) return kError_NullValueInvalid;
  // A negative frame size makes the header search run on the given source first.
  if (frameBytes() < 0) {
    ErrorCode rc = headerSearch(*source);
    if (rc != kError_NoErr) return rc;
  }
  MpegStatistics s;
  if (haveFile) {
    s.fileSize = fileSize;
  } else {
    size_t length = 0;
    s.fileSize = inputStage_->getLength(length) == kError_NoErr ? static_cast<int32_t>(length) : 0;
  }
  platform::CheckedLock lock(streamM_);
  s.sampleRate = statisticsSampleRate(header_);
  // The layer is 4 minus the layer option: option 1 reports 3, option 3 reports 1, anything else
  // 0.
  s.layer = header_.layerOption >= 1 && header_.layerOption <= 3 ? 4 - header_.layerOption : 0;
  // For example 1152 samples at 44100 Hz give about 26.12 ms per frame.
  s.msPerFrame = s.sampleRate ? samplesPerFrame(header_) * 1000.0f / static_cast<float>(s.sampleRate) : 0;
  // An unknown size of 0 gives -1 frames and no duration.
  if (s.fileSize == 0) {
    s.totalFrames = -1;
    s.totalSeconds = 0;
  } else {
    // A VBR header counts the frames only when it says it does.
    bool vbrFrames = vbr_ && (vbr_->flags & XingVbrHeader::kFramesFlag) && vbr_->frames > 0;
    // Without that count the size is divided by the first frame's size, which fits a constant
    // bitrate: 4,180,000 bytes at 418 bytes a frame give 10,000 frames, about 261.2 s at 26.12 ms
    // each; max guards against a frame size of 0.
    s.totalFrames = vbrFrames ? vbr_->frames : s.fileSize / std::max(frameBytes_, 1);
    s.totalSeconds = s.msPerFrame * static_cast<float>(s.totalFrames) * 0.001f;
  }
  // totalFrames_ keeps the last count, written under streamM_.
  totalFrames_ = s.totalFrames;
  out = s;
  return kError_NoErr;
}

ErrorCode MpegDecoder::extractMediaInfo() {
  MpegStatistics s;
  ErrorCode rc = statistics(s);
  if (rc != kError_NoErr) return rc;
  // The URL is cut to its first 511 characters.
  std::string url = inputStage_ ? inputStage_->url().substr(0, 511) : std::string();
  auto media = std::make_unique<MediaInfoEvent>(url, s.totalSeconds);
  auto info = std::make_unique<MpegInfoEvent>();
  {
    platform::CheckedLock lock(streamM_);
    info->totalFrames = s.totalFrames;
    info->secondsPerFrame = s.msPerFrame * 0.001f;
    info->frameBytes = frameBytes_;
    // A Xing header marks a variable bitrate, so the bitrate is then reported as 0.
    info->bitrate = vbr_ ? 0 : bitrate_;
    info->sampleRate = s.sampleRate;
    info->layer = s.layer;
    // Sync 2 reports version 3, otherwise id 1 reports version 1 and anything else version 2; mode
    // 3 is one channel.
    info->mpegVersion = header_.sync == 2 ? 3 : (header_.id == 1 ? 1 : 2);
    info->channels = header_.mode == 3 ? 1 : 2;
    info->original = header_.original;
    info->protection = header_.protection;
    info->emphasis = header_.emphasis;
    info->mode = header_.mode;
    info->modeExtension = header_.modeExtension;
  }
  media->attached.push_back(std::move(info));
  // Without a target the events built above are freed with their unique_ptrs and nothing is sent.
  if (!target_) return kError_NullValueInvalid;
  return target_->acceptEvent(std::move(media));
}

float MpegDecoder::songLength(const char* url) {
  if (!url || strncasecmp(url, "file://", 7) != 0) return 0;
  std::FILE* f = std::fopen(url + 7, "rb");
  if (!f) return 0;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::vector<uint8_t> bytes;
  // At most kSongLengthProbeBytes are read and the vector is cut to what fread returned, but the
  // full size still goes to the statistics so the frame count covers the whole file.
  if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
    bytes.resize(std::min(static_cast<size_t>(size), kSongLengthProbeBytes));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  }
  std::fclose(f);
  if (bytes.empty()) return 0;
  // A stage of its own, so that this stage's stream state stays as it is.
  MpegDecoder probe(context_);
  MemorySource source(std::move(bytes));
  MpegStatistics s;
  if (probe.statisticsFrom(&source, true, static_cast<int32_t>(size), s) != kError_NoErr) return 0;
  return s.totalSeconds;
}

// ---------------------------------------------------------------------------
// Decoding

ErrorCode MpegDecoder::initDecoder() {
  // Needs every link of the chain and both buffers from prepare.
  if (!target_ || !inputStage_ || !outputStage_ || !input_ || !eventBuffer_) return kError_NullValueInvalid;
  if (frameBytes() < 0) {
    InputSource source(*this);
    ErrorCode rc = headerSearch(source);
    if (rc != kError_NoErr) return rc;
  }
  MpegHeader header = this->header();
  if (!mpegaudio::decodeInit(&header, frameBytes(), 0, 0, 0, kFrequencyLimit)) {
    logDecode("Audio decode init failed.\n");
    return kDecoderError_DecoderInitFailed;
  }
  mpegaudio::DecoderInfo info;
  mpegaudio::decodeInfo(&info);
  OutputInfo out;
  out.bitsPerSample = info.bitsPerSample;
  out.channels = info.channels;
  out.sampleRate = info.sampleRate;
  out.samplesPerFrame = samplesPerFrame(header);
  // For 16-bit stereo with 1152 samples a frame this is 2 * 2 * 1152 = 4608 bytes.
  out.pcmFrameBytes = (info.bitsPerSample / 8) * info.channels * out.samplesPerFrame;
  // The core writes exactly its own frame size; the region must hold it.
  if (out.pcmFrameBytes != info.frameBytes && info.frameBytes > 0) out.pcmFrameBytes = info.frameBytes;
  if (out.pcmFrameBytes <= 0) {
    logDecode("Audio decode init failed.\n");
    return kDecoderError_DecoderInitFailed;
  }

  int32_t kb = kDefaultOutputKb;
  if (!context_ || !context_->prefs || context_->prefs->getOutputBufferSize(&kb) != kError_NoErr) kb = kDefaultOutputKb;
  // Clamped to the bounds above and rounded down to whole PCM frames, so each one-frame beginWrite
  // fits: 512 KB (524,288 bytes) with 4608-byte frames becomes 113 frames, 520,704 bytes.
  size_t size = static_cast<size_t>(std::clamp(kb, kMinOutputKb, kMaxOutputKb)) * 1024;
  size -= size % static_cast<size_t>(out.pcmFrameBytes);
  ErrorCode rc = eventBuffer_->resize(size, 0);
  if (rc != kError_NoErr) {
    reportError("Internal buffer sizing error occurred.");
    LM_LOG_ERROR("Resize output buffer failed.");
    return rc;
  }
  {
    platform::CheckedLock lock(streamM_);
    outputInfo_ = out;
  }
  // This FormatEvent goes into the buffer ahead of any frame marker or PCM that frameLoop writes.
  return eventBuffer_->acceptEvent(std::make_unique<FormatEvent>(out));
}

// Turns a frame number into a byte position and seeks the input there. With a Xing table and frame
// count the table is interpolated: for 1000 frames and frame 255, p is 25.5, between toc[25] = 60
// and toc[26] = 64 the value is 62, and a 2,560,000-byte length gives 62 * 2,560,000 / 256 =
// 620,000. Otherwise the position is the frame times the first frame's size; a negative frame
// becomes 0.
ErrorCode MpegDecoder::changePosition(int32_t frame) {
  if (frame < 0) frame = 0;
  long position = 0;
  {
    platform::CheckedLock lock(streamM_);
    if (frameBytes_ <= 0) return kError_SeekFailed;  // the stream is not known yet
    bool useToc = vbr_ && (vbr_->flags & XingVbrHeader::kTocFlag) && (vbr_->flags & XingVbrHeader::kFramesFlag) &&
                  vbr_->frames > 0;
    if (useToc) {
      size_t length = 0;
      if (inputStage_) inputStage_->getLength(length);
      double p = std::clamp(frame * 100.0 / vbr_->frames, 0.0, 100.0);
      int i = std::min(static_cast<int>(p), 99);
      double a = vbr_->toc[i];
      // Past the last entry the table runs up to 256, which scales to the full length.
      double b = i < 99 ? vbr_->toc[i + 1] : 256.0;
      position = static_cast<long>((a + (p - i) * (b - a)) * static_cast<double>(length) / 256.0);
    } else {
      position = static_cast<long>(frame) * frameBytes_;
    }
  }
  // pendingFrame_ is set before the seek, whose buffer clear makes the frame loop drop work from
  // the old position; the loop then restarts the core and places a marker with this number.
  nextFrame_.store(frame);
  pendingFrame_.store(frame);
  if (inputStage_) {
    int32_t newPosition = 0;
    inputStage_->seek(newPosition, static_cast<int32_t>(position), 0);
  }
  return kError_NoErr;
}

void MpegDecoder::decoderThread(void* self) { static_cast<MpegDecoder*>(self)->decodeLoop(); }

// Runs once per song: waits for the first wake, wakes the input, then searches the header, sends
// the media information and sets up the core and the output format before decoding frames. Each
// failure is logged and reported and ends the thread; an interrupt ends it silently.
void MpegDecoder::decodeLoop() {
  // The output stage wakes the decoder when it first needs data.
  wakeSem_.wait();
  // An exit signalled before the first wake ends the thread without touching the input.
  if (exit_.load()) return;
  if (inputStage_) inputStage_->wake();

  ErrorCode rc = canDecode();
  if (rc == kError_Interrupt) return;
  if (rc != kError_NoErr) {
    LM_LOG_ERROR("CanDecode returned false.\n");
    reportError("%s", kCannotPlay);
    return;
  }
  rc = extractMediaInfo();
  if (rc == kError_Interrupt) return;
  if (rc != kError_NoErr) {
    LM_LOG_ERROR("ExtractMediaInfo failed: %d\n", rc);
    reportError("%s", kCannotPlay);
    return;
  }
  rc = initDecoder();
  if (rc == kError_Interrupt) return;
  if (rc != kError_NoErr) {
    LM_LOG_ERROR("Initializing the decoder failed: %d\n", rc);
    reportError("Initializing the decoder failed.");
    return;
  }
  int32_t priority = Thread::kHighest;
  if (!context_ || !context_->prefs || context_->prefs->getDecoderThreadPriority(&priority) != kError_NoErr)
    priority = Thread::kHighest;
  // The priority comes from the preferences, Thread::kHighest by default.
  thread_.setPriority(priority);
  // A seek that came before the first frame keeps its number.
  if (pendingFrame_.load() < 0) nextFrame_.store(0);
  if (exit_.load()) return;
  frameLoop();
}

// Decodes one frame per pass. Each pass records the buffer's clear count, and the frame marker,
// the end event and the PCM commit all carry it, so anything begun before a seek cleared the
// buffer is refused and the pass starts over. A marker precedes every frame's PCM, and nextFrame_
// advances only when a frame is committed.
void MpegDecoder::frameLoop() {
  EventBuffer* out = eventBuffer_.get();
  const size_t pcmBytes = static_cast<size_t>(outputInfo().pcmFrameBytes);
  MpegHeader header = this->header();
  const int32_t frameBytes = this->frameBytes();
  InputSource source(*this);
  bool markerPlaced = false;

  while (!exit_.load()) {
    // The pause comes before the frame marker, so that a seek made while
    // paused (which empties the buffer, events included) is followed by
    // a marker carrying the new frame number.
    while (paused_.load() && !exit_.load()) pauseSem_.wait();
    if (exit_.load()) return;
    const uint32_t generation = out->clearCount();
    // exchange takes a pending seek exactly once; -1 means there is none.
    int32_t pending = pendingFrame_.exchange(-1);
    if (pending >= 0) {
      nextFrame_.store(pending);
      markerPlaced = false;
      // Start the core afresh, so that no main data from before the seek
      // is mixed into the frames after it.
      mpegaudio::decodeInit(&header, frameBytes, 0, 0, 0, kFrequencyLimit);
    }
    if (!markerPlaced) {
      // A clear since the top of the loop (a seek) starts the frame over.
      if (out->acceptEvent(std::make_unique<FrameMarkerEvent>(nextFrame_.load()), generation) != kError_NoErr) continue;
      markerPlaced = true;
    }

    void* pcm = nullptr;
    // The whole PCM frame is reserved at once; BufferTooSmall means no room yet, so the thread
    // sleeps and tries the pass again.
    ErrorCode rc = out->beginWrite(pcm, pcmBytes);
    if (rc == kError_Interrupt) return;
    if (rc == kError_BufferTooSmall) {
      if (sleep()) return;
      continue;
    }
    if (rc != kError_NoErr) {
      reportError("%s", kCannotWrite);
      LM_LOG_ERROR("LMC: Cannot write to eventbuffer: %s (%d)\n", "", rc);
      return;
    }

    // The last frame of a stream may be shorter than a full read.
    size_t readSize = kSyncReadBytes;
    size_t held = input_->used();
    // Those last few bytes are asked for exactly, so they can still be decoded with partial reads
    // turned off.
    if (held > 0 && held < kSyncReadBytes && input_->isEndOfStream()) readSize = held;
    const uint8_t* data = nullptr;
    size_t got = 0;
    // Partial reads are off and yieldToPause is on, so a pause while waiting returns NoDataAvail
    // and the region is given back below.
    rc = readInput(readSize, true, false, data, got, true);
    if (rc == kError_Interrupt) {
      // Every path from here that does not commit PCM first commits 0 bytes, so the reserved
      // region is given back.
      out->endWrite(0);
      return;
    }
    if (rc == kError_EndOfStream) {
      out->endWrite(0);
      // If a seek cleared the buffer meanwhile, the end event is refused and the pass restarts
      // with a new marker.
      if (out->acceptEvent(std::make_unique<Event>(kStreamEvent_EndOfStream), generation) != kError_NoErr) {
        markerPlaced = false;
        continue;
      }
      // Stay until the chain goes, or until a seek brings the input back.
      // The seek itself is the sign: a short rest of a file may be read to
      // its end again before this thread looks at the input.
      bool resumed = false;
      while (!resumed) {
        if (sleep()) return;
        resumed = !input_->isEndOfStream() || pendingFrame_.load() >= 0;
      }
      continue;
    }
    if (rc == kError_NoDataAvail) {
      out->endWrite(0);
      // While paused it goes straight back to the pause wait at the top instead of sleeping.
      if (!paused_.load() && sleep()) return;
      continue;
    }
    if (rc != kError_NoErr) {
      out->endWrite(0);
      reportError("%s", kCannotRead);
      LM_LOG_ERROR("LMC: Cannot read from pullbuffer: %s\n", errorText(rc));
      return;
    }

    mpegaudio::DecodeResult result = mpegaudio::decodeFrame(data, static_cast<int32_t>(got), pcm);
    if (result.consumed <= 0) {
      // No valid frame here: find the next one and start the core afresh.
      input_->endRead(0);
      out->endWrite(0);
      rc = syncSearch(source);
      if (rc == kError_Interrupt) return;
      if (rc == kError_EndOfStream) {
        // End of stream here writes the end event and ends the thread, unlike the wait for a seek
        // above.
        out->acceptEvent(std::make_unique<Event>(kStreamEvent_EndOfStream), generation);
        return;
      }
      if (rc != kError_NoErr) {
        LM_LOG_ERROR("LMC: Cannot advance to next frame: %d\n", rc);
        reportError("Cannot advance to next frame. Possible media corruption?");
        return;
      }
      mpegaudio::decodeInit(&header, frameBytes, 0, 0, 0, kFrequencyLimit);
      continue;
    }

    // consumed is capped at the bytes handed out.
    input_->endRead(std::min(static_cast<size_t>(result.consumed), got));
    // Room was freed in the input buffer, so its thread is woken to refill it.
    if (inputStage_) inputStage_->wake();
    rc = out->endWrite(static_cast<size_t>(std::max(result.produced, 0)), generation);
    if (rc == kError_UserCancel) {
      // Decoded for the stream from before a seek: dropped with its marker.
      markerPlaced = false;
      continue;
    }
    if (rc == kError_Interrupt) return;
    if (rc != kError_NoErr) {
      LM_LOG_ERROR("lmc: EndWrite returned %d\n", rc);
      reportError("%s", kCannotWrite);
      return;
    }
    // Only a committed frame advances the frame number and asks for a new marker.
    nextFrame_.fetch_add(1);
    markerPlaced = false;
  }
}
