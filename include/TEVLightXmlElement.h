#ifndef TEVLIGHTXML_ELEMENT_H
#define TEVLIGHTXML_ELEMENT_H

#include "TEVLightXmlExport.h"
#include "TEVUnicodeString.h"

struct TEVLightXmlElementData;
class TEVLightXmlRecords;

// Marks a parameter whose object the result may refer to, so that clang warns (-Wdangling) when
// a temporary passed there would be referred to beyond the statement. An attribute only: it
// changes neither the code nor the interface.
#if defined(__has_cpp_attribute)
#  if __has_cpp_attribute(clang::lifetimebound)
#    define TEVLIGHTXML_LIFETIMEBOUND [[clang::lifetimebound]]
#  endif
#endif
#ifndef TEVLIGHTXML_LIFETIMEBOUND
#  define TEVLIGHTXML_LIFETIMEBOUND
#endif

/// The element interface: everything the parser builds, the writer walks and callers use.
///
/// Results: 1 means done, 0 means refused or failed. Getters return references to the stored
/// objects themselves (valid while the element's record holds them), or to EmptyString and
/// NullElement where there is nothing.
///
/// The element arguments of Assign, AddChild and RemoveChild of TEVLightXmlElement share their
/// record directly, so they must be TEVLightXmlElement objects (or of classes derived from it):
/// another implementation of the interface is refused there exactly as NullElement is.
///
/// Iteration: a position is an opaque void* designating a list entry, null at the end.
///   void* pos = element.GetChildren();
///   while (pos) { TEVLightXmlElementItf& child = element.GetChild(pos); ... }
/// Positions belong to the shared record, not to the handle. GetChild takes constant time: it
/// checks only that the entry at the position belongs to this record, so a child position whose
/// entry has been removed, or whose record has been destroyed, must not be passed again, just
/// like an invalidated iterator. Attribute positions are searched for in the list and end the
/// iteration when stale.
///
/// Threads: handles that share records of one tree belong to one thread at a time; reference
/// counts are not atomic.
class TEVLIGHTXML_API TEVLightXmlElementItf {
 public:
  /// The interface holds no state: copies are the derived class's business.
  TEVLightXmlElementItf(const TEVLightXmlElementItf&) noexcept {}
  virtual ~TEVLightXmlElementItf() {}

  /// Same as Assign.
  TEVLightXmlElementItf& operator=(const TEVLightXmlElementItf& source) { return Assign(source); }

  /// Makes this element share the source's record. Returns this element, or NullElement (with
  /// nothing changed) when the source or the target is NullElement, or when the source is of
  /// another implementation.
  virtual TEVLightXmlElementItf& Assign(const TEVLightXmlElementItf& source) = 0;
  /// Appends child to the child list, sharing its record. 1 on success; 0 for NullElement as
  /// child or target, for a child of another implementation, and for this element itself or a
  /// child that shares its record.
  virtual int AddChild(const TEVLightXmlElementItf& child) = 0;
  /// Removes the first child entry that shares child's record (or, for a child without data,
  /// the first entry without data).
  virtual void RemoveChild(const TEVLightXmlElementItf& child) = 0;
  /// Position of the first child; null when there is none.
  virtual void* GetChildren() const = 0;
  /// The child at position, which advances; NullElement and a null position at the end or for a
  /// position of another element's list. The returned handle is the list's own handle.
  virtual TEVLightXmlElementItf& GetChild(void*& position) const = 0;
  /// The name; EmptyString when the element has no data.
  virtual const TEVUnicodeString& GetName() const = 0;
  /// 1 when the name is set; 0 on NullElement.
  virtual int SetName(const TEVUnicodeString& name) = 0;
  /// Position of the first attribute; null when there is none.
  virtual void* GetAttributes() const = 0;
  /// The attribute name at position, which advances; EmptyString and a null position at the end
  /// or for a position that is not in this element's list.
  virtual const TEVUnicodeString& GetAttributeName(void*& position) const = 0;
  /// The value of the attribute named name; EmptyString when there is none.
  virtual const TEVUnicodeString& GetAttributeValue(const TEVUnicodeString& name) const = 0;
  /// The value of the attribute named name; the very defaultValue object when there is none,
  /// so a temporary default must not be kept by reference beyond the statement.
  virtual const TEVUnicodeString& GetAttributeValue(const TEVUnicodeString& name,
                                                    const TEVUnicodeString& defaultValue
                                                        TEVLIGHTXML_LIFETIMEBOUND) const = 0;
  /// Sets the attribute, replacing the value in place when the name exists and appending it
  /// otherwise. 1 on success; 0 on NullElement.
  virtual int SetAttributeValue(const TEVUnicodeString& name, const TEVUnicodeString& value) = 0;
  /// Removes the attribute named name, if any.
  virtual void RemoveAttribute(const TEVUnicodeString& name) = 0;
  /// The text value; EmptyString when the element has no data.
  virtual const TEVUnicodeString& GetValue() const = 0;
  /// 1 when the value is set; 0 on NullElement.
  virtual int SetValue(const TEVUnicodeString& value) = 0;
  /// Drops this handle's reference: the element ends without data.
  virtual void Reset() = 0;

 protected:
  constexpr TEVLightXmlElementItf() noexcept {}
};

/// The library's element: a handle holding one counted reference to a shared record with the
/// name, the value, the ordered attributes and the ordered children. Copying a handle, Assign,
/// operator= and AddChild share the record and never copy its contents; a record lives while
/// some handle, including the handles inside parents' child lists, refers to it.
/// Long attribute lists have an index of names; a caller's own element class does its own lookups.
class TEVLIGHTXML_API TEVLightXmlElement : public TEVLightXmlElementItf {
 public:
  /// An element without data; the first SetName, SetValue, SetAttributeValue or AddChild gives
  /// it a record of its own.
  constexpr TEVLightXmlElement() noexcept : m_data(nullptr) {}
  /// Shares the source's record.
  TEVLightXmlElement(const TEVLightXmlElement& source) noexcept;
  ~TEVLightXmlElement() override;

  /// Shares the source's record in every case; from NullElement the target ends without data.
  /// NullElement itself is never changed.
  TEVLightXmlElement& operator=(const TEVLightXmlElement& source);
  using TEVLightXmlElementItf::operator=;

  TEVLightXmlElementItf& Assign(const TEVLightXmlElementItf& source) override;
  int AddChild(const TEVLightXmlElementItf& child) override;
  void RemoveChild(const TEVLightXmlElementItf& child) override;
  void* GetChildren() const override;
  TEVLightXmlElementItf& GetChild(void*& position) const override;
  const TEVUnicodeString& GetName() const override;
  int SetName(const TEVUnicodeString& name) override;
  void* GetAttributes() const override;
  const TEVUnicodeString& GetAttributeName(void*& position) const override;
  const TEVUnicodeString& GetAttributeValue(const TEVUnicodeString& name) const override;
  const TEVUnicodeString& GetAttributeValue(const TEVUnicodeString& name,
                                            const TEVUnicodeString& defaultValue
                                                TEVLIGHTXML_LIFETIMEBOUND) const override;
  int SetAttributeValue(const TEVUnicodeString& name, const TEVUnicodeString& value) override;
  void RemoveAttribute(const TEVUnicodeString& name) override;
  const TEVUnicodeString& GetValue() const override;
  int SetValue(const TEVUnicodeString& value) override;
  void Reset() override;

 private:
  friend class TEVLightXmlRecords;
  TEVLightXmlElementData* m_data;
};

/// Makes the elements of a parse. Derive from it to have the parser build elements of another
/// implementation of the interface.
class TEVLIGHTXML_API TEVLightXmlElementFactory {
 public:
  TEVLightXmlElementFactory() noexcept {}
  /// The factory holds no state: copies are the derived class's business.
  TEVLightXmlElementFactory(const TEVLightXmlElementFactory&) noexcept {}
  virtual ~TEVLightXmlElementFactory() {}
  /// Holds no state, so nothing is copied.
  TEVLightXmlElementFactory& operator=(const TEVLightXmlElementFactory&) noexcept { return *this; }

  /// A new heap element without data, owned by the caller and deleted through the interface's
  /// virtual destructor. Throws std::bad_alloc when memory runs out.
  virtual TEVLightXmlElementItf* CreateElement() const;
};

/// The element without data that stands for a missing element; recognise it by its address.
/// It is shared by all threads and never changes.
extern TEVLIGHTXML_API TEVLightXmlElement NullElement;
/// The empty string returned where there is no string.
extern TEVLIGHTXML_API const TEVUnicodeString EmptyString;

/// Returns 1; lets a loader check that it found this library.
extern "C" TEVLIGHTXML_API int VORLANE_KEPLO_INTERNAL_TEVLightXml(void);

#endif  // TEVLIGHTXML_ELEMENT_H
