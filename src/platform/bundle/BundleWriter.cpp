/*
 * Builds the bytes of bundle files from the assets handed to Add. Finish is FinishAll for a single
 * writer. FinishAll has WriterJobs check and sort each writer's assets and split those to be
 * compressed into one job per frame, then runs the jobs of all bundles in one parallel loop. The
 * thread that ends a bundle's last job assembles it, so one bundle can be done while others still
 * compress. One mutex guards the error records, the results and the callback. The assets are
 * pointed to, not copied, so the writers must stay alive and unchanged until FinishAll returns.
 */
#include "platform/bundle/BundleWriter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/bundle/AssetFrames.h"
#include "platform/bundle/ByteReader.h"
#include "platform/bundle/Parallel.h"
#include "platform/bundle/Zstd.h"

namespace quill::platform {

using namespace bundle_format;

void BundleWriter::Add(std::string name, AssetType type, std::vector<uint8_t> content,
                       Compression compression) {
  // Nothing is checked here; a bad name, a duplicate or an oversized asset is reported when the
  // writer is finished.
  inputs_.push_back(Input{std::move(name), type, std::move(content), compression});
}

namespace {

// One asset as it goes into the file. A zstd asset is compressed frame by frame (cuts), and kept
// compressed only when its frames together are smaller than its content.
struct Prepared {
  const std::string* name;
  AssetType type;
  Compression wanted;
  const std::vector<uint8_t>* content;
  std::vector<uint64_t> cuts;                // where each frame ends
  std::vector<std::vector<uint8_t>> frames;  // compressed, one per cut
  Compression compression = Compression::None;
  uint64_t storedSize = 0;
};

// Decides each asset's compression once its frames are all done; the file's version follows.
uint16_t Settle(std::vector<Prepared>& prepared) {
  uint16_t version = kSingleFrameVersion;
  for (Prepared& p : prepared) {
    uint64_t packed = 0;
    for (const auto& frame : p.frames) packed += frame.size();
    // A tie goes to the plain bytes. Frames of 300 and 200 bytes for 1000 bytes of content give
    // Zstd and a stored size of 500; an asset without frames gives None.
    const bool smaller = !p.frames.empty() && packed < p.content->size();
    p.compression = smaller ? Compression::Zstd : Compression::None;
    p.storedSize = smaller ? packed : p.content->size();
    // One asset kept in several frames raises the version of the whole file; an asset that was cut
    // but ends up stored plain does not.
    if (smaller && p.frames.size() > 1) version = kVersion;
  }
  return version;
}

void AppendEntry(std::vector<uint8_t>& index, const Prepared& p, uint64_t offset, uint16_t version) {
  AppendLittleEndian(index, static_cast<uint16_t>(p.name->size()));
  index.insert(index.end(), p.name->begin(), p.name->end());
  AppendLittleEndian(index, static_cast<uint8_t>(p.type));
  AppendLittleEndian(index, static_cast<uint8_t>(p.compression));
  AppendLittleEndian(index, uint16_t{0});
  AppendLittleEndian(index, offset);
  AppendLittleEndian(index, p.storedSize);
  AppendLittleEndian(index, static_cast<uint64_t>(p.content->size()));
  if (version == kSingleFrameVersion) return;
  const bool framed = p.compression == Compression::Zstd;
  // In the newer version every entry carries a frame count, 0 for an asset stored plain, so all
  // entries share one layout.
  AppendLittleEndian(index, static_cast<uint32_t>(framed ? p.frames.size() : 0));
  for (size_t f = 0; framed && f < p.frames.size(); ++f) {
    // Cuts are end positions, so a frame's raw size is the distance from the cut before: cuts 100
    // and 250 give 100 and 150.
    AppendLittleEndian(index, static_cast<uint32_t>(p.cuts[f] - (f == 0 ? 0 : p.cuts[f - 1])));
    AppendLittleEndian(index, static_cast<uint32_t>(p.frames[f].size()));
  }
}

std::vector<uint8_t> Assemble(std::vector<Prepared>& prepared) {
  // Has to come first: the entries and offsets below depend on the stored sizes and the version it
  // decides.
  const uint16_t version = Settle(prepared);
  std::vector<uint8_t> index;
  uint64_t payloadSize = 0;
  for (const Prepared& p : prepared) {
    // Offsets count from the start of the payload: stored sizes 500 and 20 give offsets 0 and 500.
    // The payload loop below must therefore keep this same order.
    AppendEntry(index, p, payloadSize, version);
    payloadSize += p.storedSize;
  }
  std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
  AppendLittleEndian(out, version);
  AppendLittleEndian(out, uint16_t{0});
  AppendLittleEndian(out, static_cast<uint32_t>(prepared.size()));
  AppendLittleEndian(out, static_cast<uint64_t>(index.size()));
  AppendLittleEndian(out, payloadSize);
  // Taken while `out` holds just the header fields, which are digested together with the index;
  // the digest itself is appended afterwards.
  Sha256Digest digest = ComputeIndexDigest(out, index);
  out.reserve(out.size() + digest.size() + index.size() + payloadSize);
  out.insert(out.end(), digest.begin(), digest.end());
  out.insert(out.end(), index.begin(), index.end());
  for (const Prepared& p : prepared) {
    if (p.compression == Compression::None) {
      out.insert(out.end(), p.content->begin(), p.content->end());
      continue;
    }
    for (const auto& frame : p.frames) out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

}  // namespace

// The work of FinishAll: every writer's assets checked and ordered, then one job per frame to
// compress; the bundle whose last job ends is assembled by the thread that ran it.
struct WriterJobs {
  struct Bundle {
    int level = 19;
    std::vector<Prepared> prepared;
    std::optional<BundleError> error;
    std::atomic<size_t> pending{0};
  };
  struct Job {
    size_t bundle, asset, frame;
    uint64_t bytes;
  };

  // Held by pointer because the atomic counter makes a Bundle immovable, which a growing vector
  // could not store directly.
  std::vector<std::unique_ptr<Bundle>> bundles;
  std::vector<Job> jobs;

  static std::optional<BundleError> Order(const BundleWriter& writer, std::vector<Prepared>& prepared) {
    for (const BundleWriter::Input& input : writer.inputs_) {
      prepared.push_back(
          Prepared{&input.name, input.type, input.compression, &input.content, {}, {}, Compression::None, 0});
    }
    std::sort(prepared.begin(), prepared.end(),
              [](const Prepared& a, const Prepared& b) { return *a.name < *b.name; });
    for (size_t i = 0; i < prepared.size(); ++i) {
      const std::string& name = *prepared[i].name;
      // Sorting has put equal names side by side, so comparing neighbours finds every duplicate.
      if (i > 0 && name == *prepared[i - 1].name) {
        return MakeBundleError(BundleErrorKind::BadFormat, "asset added twice: " + name);
      }
      if (name.empty() || name.size() > kMaxNameLength || name.find('\0') != std::string::npos) {
        return MakeBundleError(BundleErrorKind::BadFormat, "bad asset name: " + name);
      }
      if (prepared[i].content->size() > kMaxAssetSize) {
        return MakeBundleError(BundleErrorKind::LimitExceeded, name + " is too large");
      }
    }
    return std::nullopt;
  }

  explicit WriterJobs(std::span<const BundleWriter* const> writers) {
    for (size_t w = 0; w < writers.size(); ++w) {
      auto& bundle = *bundles.emplace_back(std::make_unique<Bundle>());
      bundle.level = writers[w]->zstdLevel_;
      bundle.error = Order(*writers[w], bundle.prepared);
      // A bundle in error gets no jobs, so its pending count stays 0 and FinishAll completes it
      // without compressing anything.
      if (bundle.error) continue;
      for (size_t a = 0; a < bundle.prepared.size(); ++a) {
        Prepared& p = bundle.prepared[a];
        // Empty content gets no frames either, and Settle then stores it plain with size 0.
        if (p.wanted != Compression::Zstd || p.content->empty()) continue;
        p.cuts = writers[w]->maxVersion_ >= kVersion ? FrameCuts(*p.content) : std::vector<uint64_t>{p.content->size()};
        // Sized before any job runs, so that each job can fill its own slot without a lock.
        p.frames.resize(p.cuts.size());
        for (size_t f = 0; f < p.cuts.size(); ++f) jobs.push_back({w, a, f, p.cuts[f] - (f == 0 ? 0 : p.cuts[f - 1])});
      }
    }
    // Counted in full before the first job starts; otherwise a bundle could reach 0 with frames
    // still to come.
    for (const Job& job : jobs) ++bundles[job.bundle]->pending;
    // Large frames first, so that one big frame does not start last.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.bytes > b.bytes; });
  }

  // Returns true when the job was its bundle's last.
  bool Run(const Job& job, std::mutex& errorLock) {
    Bundle& bundle = *bundles[job.bundle];
    Prepared& p = bundle.prepared[job.asset];
    const uint64_t start = job.frame == 0 ? 0 : p.cuts[job.frame - 1];
    auto packed = ZstdCompress(std::span<const uint8_t>(*p.content).subspan(start, job.bytes), bundle.level);
    if (packed) {
      p.frames[job.frame] = std::move(*packed);
    } else {
      std::lock_guard lock(errorLock);
      // The first error recorded stands for the bundle. Its other jobs still run, since each must
      // count `pending` down.
      if (!bundle.error) bundle.error = packed.Error();
    }
    // The atomic decrement lets exactly one job see 0, and by then the frames written by the
    // bundle's other threads are visible to it.
    return --bundle.pending == 0;
  }
};

std::vector<BundleResult<std::vector<uint8_t>>> BundleWriter::FinishAll(
    std::span<const BundleWriter* const> writers, unsigned threads,
    const std::function<void(size_t, uint64_t)>& finished) {
  WriterJobs work(writers);
  // Optional because a BundleResult has no empty state to start from, and bundles finish in no
  // fixed order.
  std::vector<std::optional<BundleResult<std::vector<uint8_t>>>> results(writers.size());
  std::mutex lock;
  const auto complete = [&](size_t w) {
    WriterJobs::Bundle& bundle = *work.bundles[w];
    // Assembled outside the lock, so several bundles can be put together at once.
    BundleResult<std::vector<uint8_t>> result =
        bundle.error ? BundleResult<std::vector<uint8_t>>(*bundle.error) : Assemble(bundle.prepared);
    bundle.prepared.clear();  // the compressed frames are in the file now
    const uint64_t bytes = result ? result->size() : 0;
    // Held through the callback too, which keeps its calls one at a time; a slow callback delays
    // other bundles' completion.
    std::lock_guard guard(lock);
    results[w] = std::move(result);
    if (finished) finished(w, bytes);
  };
  // Bundles without jobs have no last job to complete them. This must come before the parallel
  // loop: afterwards every count is 0 and bundles would be completed twice.
  for (size_t w = 0; w < writers.size(); ++w) {
    if (work.bundles[w]->pending == 0) complete(w);
  }
  ParallelFor(work.jobs.size(), threads, [&](size_t i) {
    if (work.Run(work.jobs[i], lock)) complete(work.jobs[i].bundle);
  });
  std::vector<BundleResult<std::vector<uint8_t>>> out;
  out.reserve(results.size());
  // Every slot is filled by now, either by the loop over bundles without jobs or by a bundle's
  // last job.
  for (auto& result : results) out.push_back(std::move(*result));
  return out;
}

BundleResult<std::vector<uint8_t>> BundleWriter::Finish(unsigned threads) const {
  const BundleWriter* self = this;
  return std::move(FinishAll(std::span<const BundleWriter* const>(&self, 1), threads).front());
}

}  // namespace quill::platform
