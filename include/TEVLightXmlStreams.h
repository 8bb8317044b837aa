#ifndef TEVLIGHTXML_STREAMS_H
#define TEVLIGHTXML_STREAMS_H

#include "TEVLightXmlExport.h"
#include "TEVUnicodeString.h"

struct TEVLightXmlOutputChunk;

/// A source of bytes for the parser. Whoever uses a stream opens and closes it; no stream's
/// destructor closes anything.
class TEVLIGHTXML_API TEVLightXmlInputStream {
 public:
  /// The interface holds no state: copies are the derived class's business.
  TEVLightXmlInputStream(const TEVLightXmlInputStream&) noexcept {}
  /// Holds no state, so nothing is copied.
  TEVLightXmlInputStream& operator=(const TEVLightXmlInputStream&) noexcept { return *this; }
  virtual ~TEVLightXmlInputStream() {}
  /// Non-zero when ready, 0 when not.
  virtual int Open() = 0;
  /// The number of bytes placed at buffer, 1 to length; below 1 means no bytes (end of data or
  /// failure). When at least length bytes remain, all length are delivered.
  virtual int Read(unsigned char* buffer, int length) = 0;
  /// Non-zero on success, 0 on failure.
  virtual int Close() = 0;

 protected:
  TEVLightXmlInputStream() noexcept {}
};

/// A sink of bytes for the writer.
class TEVLIGHTXML_API TEVLightXmlOutputStream {
 public:
  /// The interface holds no state: copies are the derived class's business.
  TEVLightXmlOutputStream(const TEVLightXmlOutputStream&) noexcept {}
  /// Holds no state, so nothing is copied.
  TEVLightXmlOutputStream& operator=(const TEVLightXmlOutputStream&) noexcept { return *this; }
  virtual ~TEVLightXmlOutputStream() {}
  /// Non-zero when ready, 0 when not.
  virtual int Open() = 0;
  /// The number of bytes taken; a write is done only when that equals length.
  virtual int Write(unsigned char* buffer, int length) = 0;
  /// Non-zero on success, 0 on failure.
  virtual int Close() = 0;

 protected:
  TEVLightXmlOutputStream() noexcept {}
};

/// Reads a block of the caller's memory, which must stay alive and unchanged while it is read.
/// The block is never copied or freed.
class TEVLIGHTXML_API TEVLightXmlInputStreamBuffer : public TEVLightXmlInputStream {
 public:
  /// Reads the size bytes at block.
  TEVLightXmlInputStreamBuffer(const unsigned char* block, int size) noexcept;
  /// Reads the same block from the source's position on, independently of the source.
  TEVLightXmlInputStreamBuffer(const TEVLightXmlInputStreamBuffer& other) noexcept;
  TEVLightXmlInputStreamBuffer& operator=(const TEVLightXmlInputStreamBuffer&) = delete;
  ~TEVLightXmlInputStreamBuffer() override;

  /// 1 and back to the first byte; 0 for a null block or a size below 1.
  int Open() override;
  /// The smaller of length and the bytes left; -1 when nothing can be read.
  int Read(unsigned char* buffer, int length) override;
  /// Always 1; the position stays where it is.
  int Close() override;

 private:
  const unsigned char* m_block;
  int m_size;
  int m_position;
};

/// Collects everything written, one chunk per Write, and hands it out as one block.
class TEVLIGHTXML_API TEVLightXmlOutputStreamBuffer : public TEVLightXmlOutputStream {
 public:
  TEVLightXmlOutputStreamBuffer() noexcept;
  /// The copy holds its own copy of the bytes written so far. Throws std::bad_alloc when memory
  /// runs out.
  TEVLightXmlOutputStreamBuffer(const TEVLightXmlOutputStreamBuffer& other);
  /// Drops what the target held and copies the source's bytes. Throws std::bad_alloc when memory
  /// runs out, leaving the target as it was.
  TEVLightXmlOutputStreamBuffer& operator=(const TEVLightXmlOutputStreamBuffer& other);
  ~TEVLightXmlOutputStreamBuffer() override;

  /// Always 1; bytes written before stay in front.
  int Open() override;
  /// length; 0 when buffer is null, length is below 1 or memory runs out.
  int Write(unsigned char* buffer, int length) override;
  /// Always 1.
  int Close() override;

  /// 1: buffer receives a new malloc'ed block with all bytes written so far, which the caller
  /// releases with free, and length their number. 0, with both untouched, when nothing was
  /// written, memory runs out or the total does not fit in an int.
  int GetBuffer(unsigned char*& buffer, int& length);

 private:
  /// The last chunk written; the chunks form a ring, so its next is the first.
  TEVLightXmlOutputChunk* m_last;
};

/// Reads a file named by a path. The handle holds all bits set while no file is open.
/// A copy of an open stream shares its file: closing through one leaves the other stale.
class TEVLIGHTXML_API TEVLightXmlInputFile : public TEVLightXmlInputStream {
 public:
  /// A stream of the file at path, which Open opens.
  explicit TEVLightXmlInputFile(const TEVUnicodeString& path);
  /// The same path and handle: an open file is shared.
  TEVLightXmlInputFile(const TEVLightXmlInputFile& other);
  /// Takes the path and handle; does not close the handle the target held.
  TEVLightXmlInputFile& operator=(const TEVLightXmlInputFile& other);
  /// Does not close the file.
  ~TEVLightXmlInputFile() override;

  /// 1 when the file is open at its start; 0 when it cannot be opened or positioned.
  int Open() override;
  /// The number of bytes read, 0 at the end of the file; -1 on failure.
  int Read(unsigned char* buffer, int length) override;
  /// 1 when the file was closed, 0 on failure. Afterwards the stream holds no file.
  int Close() override;

 private:
  TEVUnicodeString m_path;
  unsigned int m_handle;
};

/// Writes a file named by a path, created or emptied by Open.
class TEVLIGHTXML_API TEVLightXmlOutputFile : public TEVLightXmlOutputStream {
 public:
  /// A stream of the file at path, which Open creates or empties.
  explicit TEVLightXmlOutputFile(const TEVUnicodeString& path);
  /// The same path and handle: an open file is shared.
  TEVLightXmlOutputFile(const TEVLightXmlOutputFile& other);
  /// Takes the path and handle; does not close the handle the target held.
  TEVLightXmlOutputFile& operator=(const TEVLightXmlOutputFile& other);
  /// Does not close the file.
  ~TEVLightXmlOutputFile() override;

  /// 1 when the file is open and empty; 0 when it cannot be created or opened.
  int Open() override;
  /// The number of bytes written; -1 on failure.
  int Write(unsigned char* buffer, int length) override;
  /// 1 when the file was closed, 0 on failure. Afterwards the stream holds no file.
  int Close() override;

 private:
  TEVUnicodeString m_path;
  unsigned int m_handle;
};

/// Indents XML on its way to another stream: a line feed and one tab per open element before
/// every tag that directly follows another tag. It works on the bytes alone and never owns,
/// closes or flushes the wrapped stream, which must outlive it.
class TEVLIGHTXML_API TEVLightXmlOutputFormatter : public TEVLightXmlOutputStream {
 public:
  /// Indents what is written on its way to stream.
  explicit TEVLightXmlOutputFormatter(TEVLightXmlOutputStream& stream) noexcept;
  /// Writes to the same stream and goes on from the same state.
  TEVLightXmlOutputFormatter(const TEVLightXmlOutputFormatter& other) noexcept;
  TEVLightXmlOutputFormatter& operator=(const TEVLightXmlOutputFormatter&) = delete;
  ~TEVLightXmlOutputFormatter() override;

  /// Resets the indentation state and returns the wrapped stream's Open.
  int Open() override;
  /// length when every formatted byte was taken, -1 when the wrapped stream failed. A length
  /// below 1 comes back unchanged and nothing is passed on.
  int Write(unsigned char* data, int length) override;
  /// The wrapped stream's Close. A '<' still held back is not passed on.
  int Close() override;

 private:
  TEVLightXmlOutputStream& m_stream;
  unsigned char m_last;
  unsigned char m_beforeLast;
  int m_depth;
};

#endif  // TEVLIGHTXML_STREAMS_H
