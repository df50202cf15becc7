/*
 * Implements copy-on-write strings whose handles point at counted blocks holding a header followed
 * directly by the characters, 16-bit or 8-bit. Empty strings point at static blocks that are
 * neither counted, written nor freed. A change goes either into a block that has one owner or into
 * a fresh block that replaces the handle's pointer, so other holders of the old block keep their
 * text. Text of the other width is converted to the width the string already has. Direct writing
 * is a two-step protocol: GetBuffer hands out memory, and ReleaseBuffer with the same type sets
 * the length or converts the text back.
 */
#include "VyCommon/MrString.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <new>

#include "Platform/Platform.h"
#include "VyCommon/Strings/Latin1.h"
#include "VyCommon/Tracer.h"

namespace {

// The shared empty text: long enough to read as an empty text of either type.
char16_t g_emptyText[2] = {0, 0};

// The array position is not the type number: wide (1) is at 0, narrow (2) at 1 and undefined (0)
// at 2. The counts stay 0 because AddRef and DropRef skip these entries.
MrStringRepresentation g_emptyReps[3] = {
    {g_emptyText, {0}, 1, 0, 0, nullptr}, // wide
    {g_emptyText, {0}, 2, 0, 0, nullptr}, // narrow
    {g_emptyText, {0}, 0, 0, 0, nullptr}, // undefined
};

inline void TraceString(const char* format, int a)
{
    Tracer::Trace(TRACE_MODULE_MRSTRING, 2, format, a);
}

inline bool KnownType(int type)
{
    return type == MrString::Wide || type == MrString::Narrow;
}
inline size_t CharSize(int type)
{
    return type == MrString::Wide ? 2 : 1;
}

// Counts characters up to the terminating zero, not bytes; null counts as 0.
uint32_t TextLength(const void* text, int type)
{
    if (!text)
        return 0;
    if (type == MrString::Wide)
        return static_cast<uint32_t>(WideLength(static_cast<const char16_t*>(text)));
    return static_cast<uint32_t>(strlen(static_cast<const char*>(text)));
}

// Copies count characters of text (of textType) into target (of targetType), converting.
void CopyConverted(void* target, int targetType, const void* text, int textType, uint32_t count)
{
    if (count == 0)
        return;
    if (targetType == textType) {
        memcpy(target, text, count * CharSize(targetType));
    } else if (targetType == MrString::Wide) {
        // Reading through unsigned char keeps 0xE9 as 0x00E9; a signed char would widen it to
        // 0xFFE9.
        const unsigned char* src = static_cast<const unsigned char*>(text);
        char16_t* dst = static_cast<char16_t*>(target);
        for (uint32_t i = 0; i < count; ++i)
            dst[i] = src[i];
    } else {
        // Each 16-bit unit is converted on its own, so the length never changes: a surrogate pair
        // becomes two '?'.
        const char16_t* src = static_cast<const char16_t*>(text);
        char* dst = static_cast<char*>(target);
        for (uint32_t i = 0; i < count; ++i)
            dst[i] = src[i] <= 0xFF ? static_cast<char>(src[i]) : '?';
    }
}

// Returns an unsigned value for both widths, so narrow bytes from 0x80 up compare as 128 to 255
// and not as negative numbers.
inline uint32_t UnitAt(const void* text, int type, uint32_t i)
{
    if (type == MrString::Wide)
        return static_cast<const char16_t*>(text)[i];
    return static_cast<const unsigned char*>(text)[i];
}

inline void SetUnit(void* text, int type, uint32_t i, uint32_t v)
{
    if (type == MrString::Wide)
        static_cast<char16_t*>(text)[i] = static_cast<char16_t>(v);
    else
        static_cast<char*>(text)[i] = static_cast<char>(v <= 0xFF ? v : '?');
}

inline uint32_t FoldUnit(uint32_t u)
{
    return LowerLatin1(static_cast<char16_t>(u));
}

// A text converted into a wanted type, kept only as long as needed.
struct Converted {
    // At most one of the two buffers is filled, and neither when the source already has the wanted
    // type.
    std::u16string wide;
    std::string narrow;
    // Points either at the caller's text or into one of the buffers above, so it is valid only
    // while this object and the source both live. A copy of this object would still point into the
    // first one's buffer.
    const void* text = nullptr;
    uint32_t length = 0;

    // A null source leaves text null and length 0. The length needs no adjusting after conversion,
    // since one unit always becomes one unit.
    Converted(const void* src, int srcType, int wantedType)
    {
        if (!src)
            return;
        length = TextLength(src, srcType);
        if (srcType == wantedType) {
            text = src;
            return;
        }
        if (wantedType == MrString::Wide) {
            wide.resize(length);
            CopyConverted(wide.data(), MrString::Wide, src, srcType, length);
            text = wide.c_str();
        } else {
            narrow.resize(length);
            CopyConverted(narrow.data(), MrString::Narrow, src, srcType, length);
            text = narrow.c_str();
        }
    }
};

// Allocates header and characters as one block with a count of 1, which belongs to the caller. An
// alloc below length is raised to length.
MrStringRepresentation* NewRep(int type, uint32_t length, uint32_t alloc)
{
    if (alloc < length)
        alloc = length;
    // The extra unit is for the terminator: a wide text with alloc 5 takes 12 bytes behind the
    // header. The sum is done in size_t so that alloc + 1 cannot wrap in 32 bits.
    const size_t bytes = sizeof(MrStringRepresentation) + (static_cast<size_t>(alloc) + 1) * CharSize(type);
    void* block = ::operator new(bytes);
    auto* rep = new (block) MrStringRepresentation{nullptr, {1}, type, length, alloc, nullptr};
    rep->text = reinterpret_cast<char*>(rep) + sizeof(MrStringRepresentation);
    // Zeroing the whole block means callers need only copy characters; the terminator is already
    // there.
    memset(rep->text, 0, (static_cast<size_t>(alloc) + 1) * CharSize(type));
    return rep;
}

// The pending buffer has the opposite width to the representation, as GetBuffer allocates it, so a
// wide representation frees a char array and a narrow one a char16_t array. The delete[] type must
// match the new[] there.
void FreePending(MrStringRepresentation* rep)
{
    if (!rep->pending)
        return;
    if (rep->type == MrString::Wide)
        delete[] static_cast<char*>(rep->pending);
    else
        delete[] static_cast<char16_t*>(rep->pending);
    rep->pending = nullptr;
}

inline void AddRef(MrStringRepresentation* rep)
{
    if (!MrStringUtilities::IsStaticRepresentation(rep))
        rep->refCount.fetch_add(1);
}

// Drops one reference; frees the block when it was the last.
inline void DropRef(MrStringRepresentation* rep)
{
    if (MrStringUtilities::IsStaticRepresentation(rep))
        return;
    // fetch_sub returns the count before the subtraction: from 2 it gives 2 - 1 = 1 and the block
    // stays, from 1 it gives 0 and the block is freed.
    if (rep->refCount.fetch_sub(1) - 1 < 1)
        MrStringUtilities::FreeRepresentation(rep);
}

// Tells whether the block may be written in place. The static check is needed because the shared
// empties have a count of 0 and would pass the count test alone.
inline bool Exclusive(const MrStringRepresentation* rep)
{
    return !MrStringUtilities::IsStaticRepresentation(rep) && rep->refCount.load() <= 1;
}

} // namespace

// ---- MrStringUtilities -------------------------------------------------------------------------

bool MrStringUtilities::IsStaticRepresentation(const MrStringRepresentation* rep)
{
    return rep == &g_emptyReps[0] || rep == &g_emptyReps[1] || rep == &g_emptyReps[2];
}

// Returns a shared empty without allocating, so handing one out cannot fail; the noexcept moves
// rely on this. An unknown type is traced and gets the undefined empty.
MrStringRepresentation* MrStringUtilities::CreateRepresentation(int type)
{
    MrStringRepresentation* rep = nullptr;
    if (type == MrString::Wide)
        rep = &g_emptyReps[0];
    else if (type == MrString::Narrow)
        rep = &g_emptyReps[1];
    else {
        TraceString("MrStringUtilities::CreateRepresentation: CreateRepresenation with Undefined Type: (%d)\n", type);
        rep = &g_emptyReps[2];
    }
    // The shared empties always point at the shared empty text; it is never written.
    return rep;
}

// The block comes back zeroed with its length already set, and the caller owns its single
// reference.
MrStringRepresentation* MrStringUtilities::NewRepresentation(int type, uint32_t length)
{
    return NewRep(type, length, length);
}

// Frees without looking at the count, so the caller must hold the last reference; DropRef is the
// usual way here. The destructor is called by hand because NewRep built the header with placement
// new in raw memory.
void MrStringUtilities::FreeRepresentation(MrStringRepresentation* rep)
{
    if (!rep || IsStaticRepresentation(rep))
        return;
    FreePending(rep);
    rep->~MrStringRepresentation();
    ::operator delete(rep);
}

// Central factory for text coming from outside. A negative length means the text ends at its
// terminator; otherwise exactly length characters are read, zeros included. Null or empty text
// gives the shared empty of the wanted type, so no block of length 0 is allocated here.
MrStringRepresentation* MrStringUtilities::CreateString(int wantedType, const void* text, int length, int sourceType)
{
    if (!KnownType(sourceType)) {
        TraceString("String Factory: unsupported source string representation(%d)\n", sourceType);
        return CreateRepresentation(KnownType(wantedType) ? wantedType : MrString::Undefined);
    }
    if (!KnownType(wantedType)) {
        TraceString("String Factory: Wanted representation(%d) for new string not supported\n", wantedType);
        return CreateRepresentation(MrString::Undefined);
    }
    uint32_t n = 0;
    if (text)
        n = length < 0 ? TextLength(text, sourceType) : static_cast<uint32_t>(length);
    if (n == 0)
        return CreateRepresentation(wantedType);
    MrStringRepresentation* rep = NewRep(wantedType, n, n);
    CopyConverted(rep->text, wantedType, text, sourceType, n);
    return rep;
}

char16_t MrStringUtilities::GetAt(const MrString& s, unsigned index)
{
    const MrStringRepresentation* rep = s.m_rep;
    if (!KnownType(rep->type)) {
        TraceString("GetAt: Wanted representation(%d) for String not supported\n", rep->type);
        return 0;
    }
    // Reading past the end gives 0, the same value as a stored zero character.
    if (index >= rep->length)
        return 0;
    return static_cast<char16_t>(UnitAt(rep->text, rep->type, index));
}

void MrStringUtilities::SetAt(MrString& s, unsigned index, char16_t ch)
{
    MrStringRepresentation* rep = s.m_rep;
    if (!KnownType(rep->type)) {
        TraceString("SetAt: Wanted representation(%d) for String not supported\n", rep->type);
        return;
    }
    // SetAt cannot lengthen a string. This test also keeps the shared empties from being written,
    // since their length is 0.
    if (index >= rep->length)
        return;
    if (!Exclusive(rep)) {
        // Copy before write. The pending buffer stays with the old representation: two owners
        // of one buffer would free it twice.
        MrStringRepresentation* copy = NewRep(rep->type, rep->length, rep->allocLength);
        memcpy(copy->text, rep->text, rep->length * CharSize(rep->type));
        DropRef(rep);
        s.m_rep = rep = copy;
    }
    SetUnit(rep->text, rep->type, index, ch);
}

// Replaces the text but keeps the string's type, converting when textType differs. An undefined
// string stays undefined and empty whatever is assigned.
void MrStringUtilities::Assign(MrString& s, const void* text, int length, int textType)
{
    const int type = s.m_rep->type;
    if (!KnownType(type)) {
        TraceString("Assign: Wanted representation(%d) for String not supported\n", type);
        s.Release();
        return;
    }
    // The new block is built before the old reference is dropped, because text may point into the
    // string's own block.
    MrStringRepresentation* rep = CreateString(type, text, length, textType);
    DropRef(s.m_rep);
    s.m_rep = rep;
}

// Compares by unit value after converting b to the type of a; when one text is a prefix of the
// other, the shorter sorts first. An unknown type on either side gives -1, so an undefined string
// does not equal even itself.
int MrStringUtilities::Compare(const MrString& a, const MrString& b)
{
    const int ta = a.m_rep->type;
    const int tb = b.m_rep->type;
    if (!KnownType(ta)) {
        TraceString("Compare: Wanted representation(%d) for String1 not supported\n", ta);
        return -1;
    }
    if (!KnownType(tb)) {
        TraceString("Compare: Wanted representation(%d) for String2 not supported\n", tb);
        return -1;
    }
    Converted other(b.m_rep->text, tb, ta);
    const uint32_t la = a.m_rep->length;
    const uint32_t lb = b.m_rep->length;
    const uint32_t n = la < lb ? la : lb;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t ua = UnitAt(a.m_rep->text, ta, i);
        const uint32_t ub = UnitAt(other.text, ta, i);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    if (la == lb)
        return 0;
    return la < lb ? -1 : 1;
}

// The size of the result is the 1-based place of the first difference and the sign tells which
// side is larger. "abc" against "abd" differs at i = 2 and gives -3; "ab" against "abc" ends there
// and also gives -3. Callers should test the sign and not expect -1 or 1.
int MrStringUtilities::CompareNoCase(const MrString& a, const MrString& b)
{
    const int ta = a.m_rep->type;
    const int tb = b.m_rep->type;
    if (!KnownType(ta)) {
        TraceString("CompareNoCase: Wanted representation(%d) for String1 not supported\n", ta);
        return -1;
    }
    if (!KnownType(tb)) {
        TraceString("CompareNoCase: Wanted representation(%d) for String2 not supported\n", tb);
        return -1;
    }
    const void* ta_text = a.m_rep->text;
    Converted other(b.m_rep->text, tb, ta);
    if (!ta_text)
        return other.text ? -1 : 0;
    if (!other.text)
        return 1;
    const uint32_t la = a.m_rep->length;
    const uint32_t lb = b.m_rep->length;
    for (uint32_t i = 0;; ++i) {
        const bool endA = i >= la;
        const bool endB = i >= lb;
        if (endA && endB)
            return 0;
        const int pos = static_cast<int>(i) + 1;
        if (endA)
            return -pos;
        if (endB)
            return pos;
        const uint32_t ua = FoldUnit(UnitAt(ta_text, ta, i));
        const uint32_t ub = FoldUnit(UnitAt(other.text, ta, i));
        if (ua != ub)
            return ua > ub ? pos : -pos;
    }
}

// Reserves room without changing text or length, and never shrinks. Asking for room on a shared
// empty gives the string a block of its own with length 0.
void MrStringUtilities::SetAllocatedSize(MrString& s, uint32_t n)
{
    MrStringRepresentation* rep = s.m_rep;
    if (!KnownType(rep->type)) {
        TraceString("SetAllocatedSize: Wanted representation(%d) for String not supported\n", rep->type);
        return;
    }
    if (rep->allocLength >= n)
        return;
    MrStringRepresentation* grown = NewRep(rep->type, rep->length, n);
    memcpy(grown->text, rep->text, rep->length * CharSize(rep->type));
    // A sole owner hands its pending buffer over, so a pointer from GetBuffer stays valid although
    // the characters moved. With other owners the buffer stays behind with them.
    if (Exclusive(rep)) {
        grown->pending = rep->pending;
        rep->pending = nullptr;
    }
    DropRef(rep);
    s.m_rep = grown;
}

// Gives writable memory for at least minimum characters, or for the present length when minimum is
// negative. In the string's own type this is the text itself; in the other type it is a separate
// buffer whose content reaches the string only through ReleaseBuffer. The string keeps ownership,
// so callers must not free the pointer.
void* MrStringUtilities::GetBuffer(MrString& s, int type, int minimum)
{
    MrStringRepresentation* rep = s.m_rep;
    const int own = rep->type;
    if (!KnownType(own)) {
        TraceString("GetBuffer: representation(%d) not supported yet\n", own);
        return nullptr;
    }
    if (!KnownType(type)) {
        Tracer::Trace(TRACE_MODULE_MRSTRING, 2, "GetBuffer: Conversion from type %d to type %d required!\n", own, type);
        return nullptr;
    }
    // Room is the larger of length and minimum: length 3 with minimum 10 wants 10, and with
    // minimum 2 it wants 3.
    const uint32_t length = rep->length;
    const uint32_t want =
        minimum < 0 ? length : (static_cast<uint32_t>(minimum) > length ? static_cast<uint32_t>(minimum) : length);
    if (type == own) {
        // No block is made for an empty string when no room is asked for. The pointer returned is
        // the text shared by all empty strings, so it must only be read.
        if (length == 0 && minimum == -1 && IsStaticRepresentation(rep))
            return rep->text;
        if (minimum <= static_cast<int>(length) && Exclusive(rep))
            return rep->text;
        // The new block already carries length want: a 3-character string asked for 10 reports
        // length 10 until ReleaseBuffer sets the true one.
        MrStringRepresentation* copy = NewRep(own, want, want);
        memcpy(copy->text, rep->text, length * CharSize(own));
        if (Exclusive(rep)) {
            copy->pending = rep->pending;
            rep->pending = nullptr;
        }
        DropRef(rep);
        s.m_rep = copy;
        return copy->text;
    }
    // A buffer of the other type: make the representation unshared, then hand out a converted copy.
    if (!Exclusive(rep) || rep->allocLength < want) {
        // The pending buffer hangs on the representation, so that must belong to this string alone
        // before the buffer is attached. Here the length stays as it was and only the capacity
        // grows to want.
        MrStringRepresentation* copy = NewRep(own, length, want);
        memcpy(copy->text, rep->text, length * CharSize(own));
        if (Exclusive(rep)) {
            copy->pending = rep->pending;
            rep->pending = nullptr;
        }
        DropRef(rep);
        s.m_rep = rep = copy;
    }
    // Only one conversion buffer exists at a time; asking again ends the life of the pointer
    // handed out before.
    FreePending(rep);
    if (own == MrString::Wide) {
        const uint32_t units = want + 1;
        char* buf = new char[units];
        memset(buf, 0, units);
        CopyConverted(buf, MrString::Narrow, rep->text, own, length);
        rep->pending = buf;
        return buf;
    }
    // The larger of want and length + 1, plus one for the terminator: length 3 and want 5 give 6
    // units, length 3 and want 3 give 5.
    const uint32_t units = (want > length + 1 ? want : length + 1) + 1;
    char16_t* buf = new char16_t[units];
    memset(buf, 0, units * sizeof(char16_t));
    CopyConverted(buf, MrString::Wide, rep->text, own, length);
    rep->pending = buf;
    return buf;
}

// Ends a GetBuffer call and must be given the same type. A negative newLength means the written
// text ends at its first zero. Until this runs, text written to a buffer of the other type is not
// part of the string.
void MrStringUtilities::ReleaseBuffer(MrString& s, int type, int newLength)
{
    MrStringRepresentation* rep = s.m_rep;
    const int own = rep->type;
    if (rep->length == 0 && !rep->pending && IsStaticRepresentation(rep))
        return;
    if (!KnownType(own)) {
        TraceString("Release Buffer: representation(%d) not supported yet\n", own);
        return;
    }
    // If the string was copied since GetBuffer, the block now has several owners; changing its
    // length would change their text too, so nothing is done.
    if (rep->refCount.load() > 1) {
        Tracer::Trace(TRACE_MODULE_MRSTRING, 2,
                      "MrStringUtilities::ReleaseBuffer Error: Release called on shared Representation\n");
        return;
    }
    if (type == own) {
        uint32_t n = 0;
        // The scan stops at the capacity, so text that fills the buffer without a terminator still
        // gets a bounded length. A given length is cut to the same limit.
        if (newLength < 0) {
            while (n < rep->allocLength && UnitAt(rep->text, own, n) != 0)
                ++n;
        } else {
            n = static_cast<uint32_t>(newLength) < rep->allocLength ? static_cast<uint32_t>(newLength)
                                                                    : rep->allocLength;
        }
        if (rep->length == 0 && n == 0)
            return;
        // n can equal allocLength, and the write still fits because NewRep adds one unit beyond
        // the capacity.
        SetUnit(rep->text, own, n, 0);
        rep->length = n;
        return;
    }
    if (!KnownType(type)) {
        Tracer::Trace(TRACE_MODULE_MRSTRING, 2, "ReleaseBuffer: Conversion from type %d to type %d required!\n", type,
                      own);
        return;
    }
    if (!rep->pending)
        return;
    void* pending = rep->pending;
    // The buffer must be detached before Assign: Assign drops the old representation, which would
    // free the buffer, and the delete[] below would then free it a second time.
    rep->pending = nullptr;
    int n = newLength;
    if (n < 0)
        n = static_cast<int>(TextLength(pending, type));
    Assign(s, pending, n, type);
    if (type == MrString::Narrow)
        delete[] static_cast<char*>(pending);
    else
        delete[] static_cast<char16_t*>(pending);
}

const void* MrStringUtilities::Find(const MrString& s, char16_t ch, unsigned start)
{
    const MrStringRepresentation* rep = s.m_rep;
    if (!KnownType(rep->type)) {
        TraceString("Find: Wanted representation(%d) for String not supported\n", rep->type);
        return rep->text;
    }
    // A start at or past the end skips the loop and gives null. The index counts characters, so it
    // is scaled by the character size to get the address.
    for (uint32_t i = start; i < rep->length; ++i)
        if (UnitAt(rep->text, rep->type, i) == ch)
            return static_cast<const char*>(rep->text) + i * CharSize(rep->type);
    return nullptr;
}

// Replaces result with part of source, in source's type. The new representation is finished before
// result's old one is dropped, so result and source may be the same string. An undefined source
// makes result an empty narrow string.
void MrStringUtilities::NCpy(MrString& result, const MrString& source, unsigned start, unsigned count)
{
    const MrStringRepresentation* rep = source.m_rep;
    if (!KnownType(rep->type)) {
        TraceString("NCpy: Wanted representation(%d) for String not supported\n", rep->type);
        DropRef(result.m_rep);
        result.m_rep = CreateRepresentation(MrString::Narrow);
        return;
    }
    MrStringRepresentation* made = nullptr;
    // A start equal to the length is allowed and gives an empty text. Comparing count with length
    // - start avoids the overflow that start + count could have: length 5, start 3 and count 10
    // leave 2 characters.
    if (start <= rep->length) {
        // A count reaching past the end is shortened to the end of the text.
        if (count > rep->length - start)
            count = rep->length - start;
        made = CreateString(rep->type, static_cast<const char*>(rep->text) + start * CharSize(rep->type),
                            static_cast<int>(count), rep->type);
    } else {
        made = CreateRepresentation(rep->type);
    }
    DropRef(result.m_rep);
    result.m_rep = made;
}

// Joins both texts into one new block of leftType, converting the right one. When both are empty
// or leftType is unknown, result is left as it was, so callers pass in a result already set up for
// that case.
void MrStringUtilities::ConcatCopy(uint32_t leftLength, const void* left, int leftType, uint32_t rightLength,
                                   const void* right, int rightType, MrString& result)
{
    if (leftLength == 0 && rightLength == 0)
        return;
    if (!KnownType(leftType)) {
        TraceString("ConcatCopy: representation(%d) not supported yet\n", leftType);
        return;
    }
    MrStringRepresentation* rep = NewRep(leftType, leftLength + rightLength, leftLength + rightLength);
    CopyConverted(rep->text, leftType, left, leftType, leftLength);
    // The offset is in bytes: after 2 wide characters the right text starts at byte 4.
    CopyConverted(static_cast<char*>(rep->text) + leftLength * CharSize(leftType), leftType, right, rightType,
                  rightLength);
    DropRef(result.m_rep);
    result.m_rep = rep;
}

// ---- MrString ------------------------------------------------------------------------------------

MrString::MrString() : m_rep(MrStringUtilities::CreateRepresentation(Narrow)) {}

MrString::MrString(int type) : m_rep(MrStringUtilities::CreateRepresentation(type)) {}

MrString::MrString(const char* text) : m_rep(MrStringUtilities::CreateString(Narrow, text, -1, Narrow)) {}

MrString::MrString(const char16_t* text) : m_rep(MrStringUtilities::CreateString(Wide, text, -1, Wide)) {}

// Shares the block and counts one more owner; no characters are copied.
MrString::MrString(const MrString& other) : m_rep(other.m_rep)
{
    AddRef(m_rep);
}

// Takes over the other string's reference, so the count does not change. The source gets a shared
// empty of the same type and stays usable.
MrString::MrString(MrString&& other) noexcept : m_rep(other.m_rep)
{
    other.m_rep = MrStringUtilities::CreateRepresentation(KnownType(m_rep->type) ? m_rep->type : Narrow);
}

// Always copies the characters, even when the types match, so the new string shares no block with
// other unless both are empty.
MrString::MrString(int type, const MrString& other)
    : m_rep(MrStringUtilities::CreateString(type, other.m_rep->text, static_cast<int>(other.m_rep->length),
                                            KnownType(other.m_rep->type) ? other.m_rep->type : Narrow))
{
}

MrString::MrString(int type, const char* text) : m_rep(MrStringUtilities::CreateString(type, text, -1, Narrow)) {}

MrString::MrString(int type, const char16_t* text) : m_rep(MrStringUtilities::CreateString(type, text, -1, Wide)) {}

// Unlike the constructors taking character pointers, this one does not convert: a text whose type
// differs from the wanted one leaves the string empty.
MrString::MrString(int type, const ConstRep& text)
    : m_rep(text.Type() == type ? MrStringUtilities::CreateString(type, text.Text(), -1, text.Type())
                                : MrStringUtilities::CreateRepresentation(type))
{
}

MrString::~MrString()
{
    DropRef(m_rep);
}

void MrString::Release()
{
    // The type is read first because DropRef may free the block.
    const int type = m_rep->type;
    DropRef(m_rep);
    m_rep = MrStringUtilities::CreateRepresentation(KnownType(type) ? type : Undefined);
}

// Takes over the other string's type along with its block, whereas assigning a plain text converts
// it and keeps this string's type.
MrString& MrString::operator=(const MrString& other)
{
    if (m_rep == other.m_rep)
        return *this;
    MrStringRepresentation* old = m_rep;
    m_rep = other.m_rep;
    AddRef(m_rep);
    DropRef(old);
    return *this;
}

MrString& MrString::operator=(MrString&& other) noexcept
{
    // When both already share one block, each keeps its own reference and the source is not
    // emptied.
    if (this == &other || m_rep == other.m_rep)
        return *this;
    DropRef(m_rep);
    m_rep = other.m_rep;
    other.m_rep = MrStringUtilities::CreateRepresentation(KnownType(m_rep->type) ? m_rep->type : Narrow);
    return *this;
}

MrString& MrString::operator=(const ConstRep& text)
{
    MrStringUtilities::Assign(*this, text);
    return *this;
}

MrString& MrString::operator=(const char* text)
{
    MrStringUtilities::Assign(*this, text, -1, Narrow);
    return *this;
}

MrString& MrString::operator=(const char16_t* text)
{
    MrStringUtilities::Assign(*this, text, -1, Wide);
    return *this;
}

// Never converts. The pointer belongs to the representation and may dangle once this string is
// changed or destroyed.
const void* MrString::GetString(int type) const
{
    return m_rep->type == type ? m_rep->text : nullptr;
}

char16_t MrString::GetAt(unsigned index) const
{
    return MrStringUtilities::GetAt(*this, index);
}

void MrString::SetAt(unsigned index, char16_t ch)
{
    MrStringUtilities::SetAt(*this, index, ch);
}

int MrString::Format(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // The text is built in a local buffer first, so arguments may point into this string's own
    // characters.
    int n = format ? vsnprintf(buffer, sizeof buffer, format, args) : 0;
    if (!format)
        buffer[0] = 0;
    va_end(args);
    if (n < 0) {
        n = 0;
        buffer[0] = 0;
    }
    // vsnprintf returns the length the full text would have had: for a 2000-character result it
    // gives 2000 while only 1023 were stored, so the count is cut before Assign reads that many.
    if (n > static_cast<int>(sizeof buffer) - 1)
        n = static_cast<int>(sizeof buffer) - 1;
    MrStringUtilities::Assign(*this, buffer, n, Narrow);
    return n;
}

// Appends in the string's own type. Null text or an unknown type on either side leaves the string
// unchanged.
MrString& MrString::operator+=(const ConstRep& other)
{
    const int own = m_rep->type;
    if (!other.Text() || !KnownType(own) || !KnownType(other.Type()))
        return *this;
    Converted add(other.Text(), other.Type(), own);
    if (add.length == 0)
        return *this;
    const uint32_t length = m_rep->length;
    if (length == 0) {
        MrStringUtilities::Assign(*this, add.text, static_cast<int>(add.length), own);
        return *this;
    }
    const size_t cs = CharSize(own);
    // Appending in place needs both the room and sole ownership; otherwise other holders of the
    // block would see the change.
    if (m_rep->allocLength >= length + add.length && Exclusive(m_rep)) {
        memmove(static_cast<char*>(m_rep->text) + length * cs, add.text, add.length * cs);
        m_rep->length = length + add.length;
        SetUnit(m_rep->text, own, m_rep->length, 0);
        return *this;
    }
    MrStringRepresentation* rep = NewRep(own, length + add.length, length + add.length);
    memcpy(rep->text, m_rep->text, length * cs);
    memcpy(static_cast<char*>(rep->text) + length * cs, add.text, add.length * cs);
    DropRef(m_rep);
    m_rep = rep;
    // Narrow strings get spare room for another append of the same size: "abc" plus "de" has
    // length 5 and capacity 7, so two more characters fit in place. Wide strings get an exact
    // block.
    if (own == Narrow)
        MrStringUtilities::SetAllocatedSize(*this, rep->length + add.length);
    return *this;
}

MrString& MrString::operator+=(const MrString& other)
{
    if (!KnownType(other.m_rep->type))
        return *this;
    // A string added to itself is read from a separate copy, so the source does not lie in the
    // block that is being extended or replaced.
    if (&other == this) {
        const MrString copy(other.m_rep->type, other);
        return *this += ConstRep(copy.m_rep->text, copy.m_rep->type);
    }
    return *this += ConstRep(other.m_rep->text, other.m_rep->type);
}

MrString operator+(const MrString& left, const MrString& right)
{
    // The result takes the left operand's type, and this empty value is what is returned when both
    // sides are empty.
    MrString result(KnownType(left.GetType()) ? left.GetType() : MrString::Undefined);
    MrStringUtilities::ConcatCopy(left.GetLength(), left.m_rep->text, left.GetType(), right.GetLength(),
                                  right.m_rep->text, KnownType(right.GetType()) ? right.GetType() : MrString::Narrow,
                                  result);
    return result;
}

MrString operator+(const MrString& left, const ConstRep& right)
{
    MrString result(KnownType(left.GetType()) ? left.GetType() : MrString::Undefined);
    if (!KnownType(right.Type()))
        return MrString(left);
    MrStringUtilities::ConcatCopy(left.GetLength(), left.m_rep->text, left.GetType(),
                                  TextLength(right.Text(), right.Type()), right.Text(), right.Type(), result);
    return result;
}

MrString MrString::Mid(unsigned start, unsigned count) const
{
    MrString result(KnownType(GetType()) ? GetType() : Narrow);
    MrStringUtilities::NCpy(result, *this, start, count);
    return result;
}

// Searches for the text converted to this string's type. An empty pattern matches at start itself,
// even when start equals the length.
int MrString::Find(const ConstRep& text, int start) const
{
    const int own = m_rep->type;
    if (!KnownType(own)) {
        TraceString("Find: Wanted representation(%d) for String not supported\n", own);
        return -1;
    }
    if (!text.Text() || !KnownType(text.Type()) || start < 0)
        return -1;
    Converted pattern(text.Text(), text.Type(), own);
    const uint32_t length = m_rep->length;
    if (static_cast<uint32_t>(start) > length || pattern.length > length)
        return -1;
    // The last position tried is length - pattern.length: with length 5 and a pattern of 2 that is
    // index 3.
    for (uint32_t i = static_cast<uint32_t>(start); i + pattern.length <= length; ++i) {
        uint32_t k = 0;
        while (k < pattern.length && UnitAt(m_rep->text, own, i + k) == UnitAt(pattern.text, own, k))
            ++k;
        if (k == pattern.length)
            return static_cast<int>(i);
    }
    return -1;
}

int MrString::ReverseFind(char16_t ch) const
{
    const int own = m_rep->type;
    if (!KnownType(own)) {
        TraceString("Find: Wanted representation(%d) for String not supported\n", own);
        return -1;
    }
    // i is one more than the index tested, so the unsigned counter can stop at 0 without wrapping.
    for (uint32_t i = m_rep->length; i > 0; --i)
        if (UnitAt(m_rep->text, own, i - 1) == ch)
            return static_cast<int>(i - 1);
    return -1;
}

int MrString::Compare(const MrString& other) const
{
    return MrStringUtilities::Compare(*this, other);
}

int MrString::CompareNoCase(const MrString& other) const
{
    return MrStringUtilities::CompareNoCase(*this, other);
}

// Built from the stored length and not from the terminator, so zero characters inside the text are
// kept. An undefined string gives an empty result.
std::string MrString::ToLatin1() const
{
    if (m_rep->type == Narrow)
        return std::string(static_cast<const char*>(m_rep->text), m_rep->length);
    if (m_rep->type == Wide)
        return Utf16ToLatin1(std::u16string_view(static_cast<const char16_t*>(m_rep->text), m_rep->length));
    return std::string();
}

std::u16string MrString::ToUtf16() const
{
    if (m_rep->type == Wide)
        return std::u16string(static_cast<const char16_t*>(m_rep->text), m_rep->length);
    if (m_rep->type == Narrow)
        return Latin1ToUtf16(std::string_view(static_cast<const char*>(m_rep->text), m_rep->length));
    return std::u16string();
}

std::string MrString::ToUtf8() const
{
    if (m_rep->type == Wide)
        return Utf16ToUtf8(std::u16string_view(static_cast<const char16_t*>(m_rep->text), m_rep->length));
    return Latin1ToUtf8(ToLatin1());
}

// Any type other than Wide gives a narrow string. The size is passed on, so zeros inside the text
// do not cut it short.
MrString MrString::FromUtf8(std::string_view utf8, int type)
{
    MrString s(type == Wide ? Wide : Narrow);
    if (type == Wide) {
        const std::u16string w = Utf8ToUtf16(utf8);
        MrStringUtilities::Assign(s, w.c_str(), static_cast<int>(w.size()), Wide);
    } else {
        const std::string n = Utf8ToLatin1(utf8);
        MrStringUtilities::Assign(s, n.c_str(), static_cast<int>(n.size()), Narrow);
    }
    return s;
}

MrString ProgramFolder()
{
    return MrString::FromUtf8(Platform::ModuleFolder(), MrString::Wide);
}

// Hashing the Latin-1 form gives a narrow and a wide string with the same Latin-1 text the same
// key. "ab" gives 97 * 33 + 98 = 3299; an empty text gives 0, and longer texts wrap at 32 bits.
uint32_t VyHashKey(const MrString& key)
{
    const std::string text = key.ToLatin1();
    uint32_t h = 0;
    // The cast through signed char fixes the sign on every platform: 0xE9 counts as -23, that is,
    // it adds 0xFFFFFFE9. Changing it would change the hash of every text with characters from
    // 0x80 up.
    for (char c : text)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h;
}

// Works on a copy and assigns it back, so strings sharing the old block keep their case.
void MrString::MakeUpper()
{
    if (GetType() == Wide) {
        std::u16string w = ToUtf16();
        for (char16_t& c : w)
            c = UpperLatin1(c);
        MrStringUtilities::Assign(*this, w.c_str(), static_cast<int>(w.size()));
    } else {
        std::string n = ToLatin1();
        for (char& c : n)
            c = UpperLatin1(c);
        MrStringUtilities::Assign(*this, n.c_str(), static_cast<int>(n.size()));
    }
}

// Removes from the end of a copy and assigns the rest; a text of only white space becomes empty.
// What counts as space follows the current C locale.
void MrString::TrimRight()
{
    if (GetType() == Wide) {
        std::u16string w = ToUtf16();
        while (!w.empty() && iswspace(static_cast<wint_t>(w.back())))
            w.pop_back();
        MrStringUtilities::Assign(*this, w.c_str(), static_cast<int>(w.size()));
    } else {
        std::string n = ToLatin1();
        // The cast is required: isspace is undefined for negative values, which a signed char
        // holds from 0x80 up.
        while (!n.empty() && isspace(static_cast<unsigned char>(n.back())))
            n.pop_back();
        MrStringUtilities::Assign(*this, n.c_str(), static_cast<int>(n.size()));
    }
}
