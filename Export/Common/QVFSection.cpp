/*
 * Stores and reloads a 6-byte section reference, and proves a write by reading it back twice:
 * field by field through the accessors, then whole through Read.
 */
#include "Export/Common/QVFSection.h"

#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

bool QVFSection::Write(uint8_t* dest) const
{
    bool ok = BitMaskAccessor::SetU32(dest + kOffsetPos, m_offset);
    const bool offsetBack = BitMaskAccessor::GetU32(dest + kOffsetPos) == m_offset;
    ONB_ASSERT(offsetBack);
    ok = ok && offsetBack;

    // The setter stands left of && so that the length is stored even after the offset failed. A
    // length of 65536 cannot come back from 16 bits, so lengthBack is false for it.
    ok = BitMaskAccessor::SetU16(dest + kLengthPos, m_length) && ok;
    const bool lengthBack = BitMaskAccessor::GetU16(dest + kLengthPos) == m_length;
    ONB_ASSERT(lengthBack);
    ok = ok && lengthBack;

    QVFSection back;
    back.Read(dest);
    ONB_ASSERT(back.m_offset == m_offset);
    ONB_ASSERT(back.m_length == m_length);
    return ok && back.m_offset == m_offset && back.m_length == m_length;
}

void QVFSection::Read(const uint8_t* src)
{
    m_offset = BitMaskAccessor::GetU32(src + kOffsetPos);
    m_length = BitMaskAccessor::GetU16(src + kLengthPos);
}

bool QVFSection::Verify(const uint8_t* stored) const
{
    QVFSection back;
    back.Read(stored);
    ONB_ASSERT(back.m_offset == m_offset);
    ONB_ASSERT(back.m_length == m_length);
    return back.m_offset == m_offset && back.m_length == m_length;
}
