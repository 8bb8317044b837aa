/*
 * Feeds an XML parser with bytes from a path, a text, a FILE, a descriptor or a stream, converted
 * to UTF-8 on the way. Open comes first and works once: it opens the source and settles the
 * encoding from the leading bytes. Read then pulls on demand: source chunks gather in m_in,
 * converted text in m_converted, and finished bytes in m_out, from which the caller's buffer is
 * filled. With conversion off, the bytes go from m_in to m_out unchanged. The first failure is
 * kept as status and reason and ends the output.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <istream>

#include "TEVLightXmlCompanionLoad.h"
#include "companion/TEVLightXmlCompanionEncoding.h"
#include "companion/TEVLightXmlCompanionFiles.h"
#include "xml/TEVLightXmlConverter.h"
#include "xml/TEVLightXmlTranscode.h"

using namespace TEVLightXmlDetail;

namespace {}  // namespace

struct TEVLightXmlConvertingInput::State {
  State(const TEVLightXmlSource& source, bool convert) : m_source(source), m_convert(convert) {}
  // A copy would hold the same owned descriptor, and both destructors would close it.
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { CloseOwned(); }

  // Returns 1 for success and 0 for failure; a second call gives 0 even after a first that
  // succeeded.
  int Open() {
    if (m_opened)
      return 0;
    m_opened = true;
    if (!OpenSource())
      return 0;
    // Without conversion nothing is read yet, and m_encoding stays empty.
    if (!m_convert)
      return 1;
    // The byte-order mark and the declaration are in the first bytes.
    size_t want = kHeadBytes;
    // A pipe may hand over a few bytes at a time, so this reads until the head is there or the
    // source ends; a shorter source is no error.
    while (m_in.size() < want && !m_sourceEnded) {
      if (!ReadSource())
        return 0;
    }
    return DetectEncoding() ? 1 : 0;
  }

  // Fills as much of buffer as it can and returns the count, or -1 when there is nothing. The end
  // and a failure both give -1, so the caller needs Status to tell them apart. If a failure comes
  // after 40 of 100 bytes, this call returns 40 and the next one -1.
  int Read(unsigned char* buffer, int length) {
    if (length < 1)
      return -1;
    size_t done = 0;
    const size_t wanted = static_cast<size_t>(length);
    while (done < wanted) {
      if (m_outPosition == m_out.size()) {
        if (!Refill())
          break;
        continue;
      }
      size_t n = std::min(wanted - done, m_out.size() - m_outPosition);
      memcpy(buffer + done, m_out.data() + m_outPosition, n);
      m_outPosition += n;
      done += n;
    }
    m_delivered += done;
    return done > 0 ? static_cast<int>(done) : -1;
  }

  static constexpr size_t kHeadBytes = 1024;
  static constexpr size_t kChunkBytes = 65536;

  // Keeps the first failure, since later ones tend to follow from it. Returns false so that
  // callers can fail and return in one statement.
  bool Fail(TEVLightXmlLoadStatus status, std::string reason) {
    if (m_status == TEVLightXmlLoadStatus::kOk) {
      m_status = status;
      m_reason = std::move(reason);
    }
    return false;
  }
  bool FailErrno(TEVLightXmlLoadStatus status, const char* what, int error) {
    return Fail(status, std::string(what) + ": " + strerror(error));
  }

  // Only a path is opened here and closed by this object; the other kinds stay the caller's to
  // close.
  bool OpenSource() {
    switch (m_source.m_kind) {
      case TEVLightXmlSource::kPath:
        m_ownedDescriptor = OpenForReading(m_source.m_path);
        if (m_ownedDescriptor < 0) {
          // Saved at once, as later calls may overwrite errno.
          int error = errno;
          // ENOTDIR means that a leading part of the path is no directory, so the file cannot
          // exist either.
          if (error == ENOENT || error == ENOTDIR)
            return Fail(TEVLightXmlLoadStatus::kNoSuchFile, "no such file");
          return FailErrno(TEVLightXmlLoadStatus::kUnreadable, "cannot open", error);
        }
        return true;
      case TEVLightXmlSource::kText:
        return true;
      case TEVLightXmlSource::kStdio:
        if (m_source.m_file == nullptr)
          return Fail(TEVLightXmlLoadStatus::kUnreadable, "no FILE given");
        return true;
      case TEVLightXmlSource::kDescriptor:
        if (m_source.m_descriptor < 0)
          return Fail(TEVLightXmlLoadStatus::kUnreadable, "not an open descriptor");
        return true;
      case TEVLightXmlSource::kStream:
        // At its end the stream is merely empty; failed or bad, it cannot be read.
        if (m_source.m_stream->fail())
          return Fail(TEVLightXmlLoadStatus::kUnreadable, "the stream is not readable");
        return true;
    }
    return true;
  }

  void CloseOwned() noexcept {
    if (m_ownedDescriptor >= 0) {
      ::close(m_ownedDescriptor);
      // Reset so that the destructor, running after Close, does not close the number again when it
      // may belong to another file.
      m_ownedDescriptor = -1;
    }
  }

  // Appends up to one chunk of source bytes to m_in; false on a read failure.
  bool ReadSource() {
    // m_in grows by a full chunk, is read into in place, and is then cut back to what arrived;
    // bytes already waiting stay in front.
    size_t old = m_in.size();
    m_in.resize(old + kChunkBytes);
    unsigned char* at = m_in.data() + old;
    std::ptrdiff_t got = 0;
    int error = 0;
    switch (m_source.m_kind) {
      case TEVLightXmlSource::kPath:
      case TEVLightXmlSource::kDescriptor: {
        int descriptor =
            m_source.m_kind == TEVLightXmlSource::kPath ? m_ownedDescriptor : m_source.m_descriptor;
        // A signal may interrupt a read before any byte has come; that is no failure, so it is
        // tried again.
        do {
          got = ::read(descriptor, at, kChunkBytes);
        } while (got < 0 && errno == EINTR);
        error = got < 0 ? errno : 0;
        break;
      }
      case TEVLightXmlSource::kText: {
        size_t left = m_source.m_text.size() - m_textPosition;
        got = static_cast<std::ptrdiff_t>(std::min(left, kChunkBytes));
        if (got > 0)
          memcpy(at, m_source.m_text.data() + m_textPosition, static_cast<size_t>(got));
        m_textPosition += static_cast<size_t>(got);
        break;
      }
      case TEVLightXmlSource::kStdio:
        got = static_cast<std::ptrdiff_t>(fread(at, 1, kChunkBytes, m_source.m_file));
        // When an error strikes after some bytes, those are handed on first; the error flag stays
        // set and is found on the next, empty read.
        if (got == 0 && ferror(m_source.m_file))
          error = errno != 0 ? errno : EIO;
        break;
      case TEVLightXmlSource::kStream:
        try {
          m_source.m_stream->read(reinterpret_cast<char*>(at),
                                  static_cast<std::streamsize>(kChunkBytes));
          // The last, partial read sets the stream's fail bit too, so the count decides what
          // arrived and only bad() counts as an error.
          got = static_cast<std::ptrdiff_t>(m_source.m_stream->gcount());
          if (m_source.m_stream->bad())
            error = EIO;
        } catch (const std::ios_base::failure&) {
          // A stream with exceptions enabled throws at its end as well as on failure.
          got = static_cast<std::ptrdiff_t>(m_source.m_stream->gcount());
          error = m_source.m_stream->bad() ? EIO : 0;
        }
        break;
    }
    m_in.resize(old + static_cast<size_t>(got > 0 ? got : 0));
    if (error != 0) {
      m_sourceEnded = true;
      return FailErrno(TEVLightXmlLoadStatus::kUnreadable, "read failed", error);
    }
    // Only an empty read marks the end; a short one does not, as more may follow.
    if (got <= 0)
      m_sourceEnded = true;
    m_sourceBytes += static_cast<uint64_t>(got > 0 ? got : 0);
    return true;
  }

  // Tries byte-order marks first, then the look of an unmarked '<' or "<?" in wide units, then the
  // declaration. What is left counts as UTF-8.
  bool DetectEncoding() {
    const unsigned char* b = m_in.data();
    const size_t n = m_in.size();
    auto starts = [&](std::initializer_list<unsigned char> bytes) {
      if (n < bytes.size())
        return false;
      size_t i = 0;
      for (unsigned char c : bytes) {
        if (b[i++] != c)
          return false;
      }
      return true;
    };
    std::string from;
    size_t skip = 0;
    // Has to come before the UTF-16LE test, as FF FE is also the start of this mark.
    if (starts({0xFF, 0xFE, 0x00, 0x00})) {
      from = "UTF-32LE", skip = 4;
    } else if (starts({0x00, 0x00, 0xFE, 0xFF})) {
      from = "UTF-32BE", skip = 4;
    } else if (starts({0xFF, 0xFE})) {
      from = "UTF-16LE", skip = 2;
    } else if (starts({0xFE, 0xFF})) {
      from = "UTF-16BE", skip = 2;
    } else if (starts({0x3C, 0x00, 0x00, 0x00})) {
      from = "UTF-32LE";
    } else if (starts({0x00, 0x00, 0x00, 0x3C})) {
      from = "UTF-32BE";
    } else if (starts({0x3C, 0x00, 0x3F, 0x00})) {
      from = "UTF-16LE";
    } else if (starts({0x00, 0x3C, 0x00, 0x3F})) {
      from = "UTF-16BE";
    } else {
      // ASCII-compatible: the byte-order mark of UTF-8 carries no meaning for the tree.
      if (starts({0xEF, 0xBB, 0xBF}))
        skip = 3;
      std::string declared = DeclaredEncoding(b + skip, n - skip);
      // A declaration that was readable byte by byte cannot be in a wide encoding, so such a name
      // is passed over and the text taken as UTF-8.
      if (!declared.empty() && !TEVLightXmlIsUtf8CompatibleName(declared) &&
          TEVLightXmlWideEncodingWidth(declared) == 0) {
        if (skip == 3)
          return Fail(TEVLightXmlLoadStatus::kBadEncoding,
                      "a UTF-8 byte-order mark, but the declaration names " + declared);
        if (!TEVLightXmlIsEncodingName(declared))
          return Fail(TEVLightXmlLoadStatus::kUnsupportedEncoding,
                      "the declaration names an unknown encoding");
        from = declared;
      }
    }
    // The mark goes before conversion, but m_sourceBytes still counts it.
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(skip));
    // The converter stays closed here, which is how Refill knows to use m_in as UTF-8 directly.
    if (from.empty()) {
      m_encoding = "UTF-8";
      return true;
    }
    if (!m_converter.Open("UTF-8", from))
      return Fail(TEVLightXmlLoadStatus::kUnsupportedEncoding,
                  "the encoding " + from + " cannot be converted");
    m_encoding = from;
    return true;
  }

  // Produces the next piece of output; false when there is none left.
  bool Refill() {
    // Read calls this only once m_out is used up, so nothing undelivered is lost.
    m_out.clear();
    m_outPosition = 0;
    // One round may yield nothing, for instance when all the input so far is part of a character,
    // so it goes on until there is output or an end.
    while (m_out.empty()) {
      if (m_stopped || m_status != TEVLightXmlLoadStatus::kOk)
        return false;
      if (m_in.empty() && m_converted.empty() && m_sourceEnded)
        return false;
      // Reads only below one chunk, which keeps m_in under two chunks, 131072 bytes.
      if (!m_sourceEnded && m_in.size() < kChunkBytes && !ReadSource())
        return false;
      if (!m_convert) {
        m_out.swap(m_in);
        m_in.clear();
        continue;
      }
      std::vector<unsigned char>* utf8 = &m_in;
      if (m_converter.IsOpen()) {
        if (!Convert())
          return false;
        utf8 = &m_converted;
      }
      // used is how much of the text was taken; the rest waits at the front for the next round.
      // m_sourceEnded says that no more bytes will come to complete it.
      size_t used = SplitSupplementary(utf8->data(), utf8->size(), m_sourceEnded, m_out);
      // The copy gets the text as it was before the split, and only the part taken, so nothing is
      // copied twice.
      if (m_copy != nullptr)
        m_copy->insert(m_copy->end(), utf8->begin(),
                       utf8->begin() + static_cast<std::ptrdiff_t>(used));
      utf8->erase(utf8->begin(), utf8->begin() + static_cast<std::ptrdiff_t>(used));
      if (m_sourceEnded && utf8->empty() && m_in.empty() && m_out.empty())
        return false;
    }
    return true;
  }

  // Converts what m_in holds to UTF-8 at the end of m_converted; a character cut by the end of
  // m_in waits for more bytes.
  bool Convert() {
    const char* in = reinterpret_cast<const char*>(m_in.data());
    size_t inLeft = m_in.size();
    std::string utf8;
    const int error = m_converter.Convert(&in, &inLeft, &utf8);
    // Characters before a bad byte are added too, but Refill stops on the failure and they do not
    // reach the parser.
    m_converted.insert(m_converted.end(), utf8.begin(), utf8.end());
    // EINVAL means a character cut short: more bytes may complete it, unless the source has ended.
    if (error == EINVAL && m_sourceEnded)
      return Fail(TEVLightXmlLoadStatus::kBadEncoding,
                  "the input ends inside a character of " + m_encoding);
    // The offset counts from the source's first byte, mark included: with 65536 bytes read and 100
    // left unconverted it is 65436.
    if (error != 0 && error != EINVAL)
      return Fail(TEVLightXmlLoadStatus::kBadEncoding, "bytes that are not valid " + m_encoding +
                                                           " at offset " +
                                                           std::to_string(m_sourceBytes - inLeft));
    // Keeps just the last inLeft bytes, the start of a cut character, for the next chunk to
    // complete.
    m_in.erase(m_in.begin(), m_in.end() - static_cast<std::ptrdiff_t>(inLeft));
    // Encodings with shift states may owe a last sequence at the end.
    if (m_sourceEnded && m_in.empty() && !m_flushed) {
      m_flushed = true;
      utf8.clear();
      m_converter.Flush(&utf8);
      m_converted.insert(m_converted.end(), utf8.begin(), utf8.end());
    }
    return true;
  }

  TEVLightXmlSource m_source;
  bool m_convert;  // false: the source's bytes as they are, for the XML reader's own decoding
  bool m_opened = false;
  bool m_sourceEnded = false;
  bool m_stopped = false;
  bool m_flushed = false;
  // -1 while nothing is owned.
  int m_ownedDescriptor = -1;
  size_t m_textPosition = 0;
  uint64_t m_sourceBytes = 0;
  uint64_t m_delivered = 0;
  std::vector<unsigned char> m_in;         // source bytes not converted yet
  std::vector<unsigned char> m_converted;  // UTF-8 not handed on yet
  std::vector<unsigned char> m_out;        // bytes for the parser
  size_t m_outPosition = 0;
  // Borrowed, not owned: it has to live as long as Read may be called. Null means no copy.
  std::vector<unsigned char>* m_copy = nullptr;
  TEVLightXmlConverter m_converter;
  std::string m_encoding;
  TEVLightXmlLoadStatus m_status = TEVLightXmlLoadStatus::kOk;
  std::string m_reason;
};

TEVLightXmlConvertingInput::TEVLightXmlConvertingInput(const TEVLightXmlSource& source)
    : m_state(new State(source, /*convert=*/true)) {}
TEVLightXmlConvertingInput::TEVLightXmlConvertingInput(const TEVLightXmlSource& source,
                                                       bool convert)
    : m_state(new State(source, convert)) {}
TEVLightXmlConvertingInput::~TEVLightXmlConvertingInput() { delete m_state; }

int TEVLightXmlConvertingInput::Open() { return m_state->Open(); }
int TEVLightXmlConvertingInput::Read(unsigned char* buffer, int length) {
  return m_state->Read(buffer, length);
}
// Closes an owned descriptor only; status, reason and counts can still be read afterwards.
int TEVLightXmlConvertingInput::Close() {
  m_state->CloseOwned();
  return 1;
}
// Takes effect at the next Refill, so bytes already in m_out are still delivered.
void TEVLightXmlConvertingInput::Stop() noexcept { m_state->m_stopped = true; }
// To be set before the first Read, as text handed on earlier is not added later; with conversion
// off nothing is copied.
void TEVLightXmlConvertingInput::CopyTextTo(std::vector<unsigned char>* text) noexcept {
  m_state->m_copy = text;
}
TEVLightXmlLoadStatus TEVLightXmlConvertingInput::Status() const noexcept {
  return m_state->m_status;
}
const std::string& TEVLightXmlConvertingInput::Reason() const noexcept { return m_state->m_reason; }
// Empty until Open has settled the encoding; "UTF-8" also stands for text that needed no
// conversion.
const std::string& TEVLightXmlConvertingInput::Encoding() const noexcept {
  return m_state->m_encoding;
}
uint64_t TEVLightXmlConvertingInput::SourceBytes() const noexcept { return m_state->m_sourceBytes; }
// Counts bytes given to the caller after conversion and splitting, so it can differ from
// SourceBytes.
uint64_t TEVLightXmlConvertingInput::DeliveredBytes() const noexcept {
  return m_state->m_delivered;
}
