/*
 * Creates the two kinds of reader and ties the library's own one to its handlers. Parse drives the
 * work: RunGrammar asks the scanner for tokens, the scanner fetches bytes through ReadInputByte,
 * and the grammar calls back the On... methods, which forward to the content handler. The
 * attributes of a tag gather in m_element until the tag closes. Once m_error is set it ends the
 * input, suppresses EndDocument and becomes the result of Parse.
 */
#include "VyCommon/SAX/SAXXMLReaderImpl.h"

#include "VyCommon/SAX/ExpatSAXXMLReaderImpl.h"
#include "VyCommon/Tracer.h"

SAXXMLReader* CreateSAXXMLReader(bool useExpat)
{
    if (useExpat)
        return new ExpatSAXXMLReaderImpl();
    return new SAXXMLReaderImpl();
}

bool ParseWithExpat(InputStream* input, SAXContentHandler* content, SAXErrorHandler* errors)
{
    // The reader lives only for this call, so the handlers must not keep pointers into it.
    ExpatSAXXMLReaderImpl reader;
    reader.SetContentHandler(content);
    reader.SetErrorHandler(errors);
    return reader.Parse(input);
}

bool SAXXMLReaderImpl::Parse(InputStream* input)
{
    Tracer::Trace(TRACE_MODULE_SAX, 2, "+SAXXMLReaderImpl::Parse()\n");
    m_input = input;
    // Error flag and scanner are reset here, so one reader can parse several documents in turn.
    m_error = false;
    ResetScanner();
    if (m_contentHandler) {
        Tracer::Trace(TRACE_MODULE_SAX, 15, "StartDocument\n");
        m_contentHandler->StartDocument();
    } else {
        Tracer::Trace(TRACE_MODULE_SAX, 2, "SAXXMLReaderImpl::StartDocument(): WARNING: no content handler set\n");
    }
    const bool accepted = RunGrammar();
    // A refusal that has not been reported yet is reported here, so it cannot pass as a success.
    if (!accepted && !m_error)
        OnSyntaxError("syntax error");
    if (!m_error) {
        if (m_contentHandler) {
            Tracer::Trace(TRACE_MODULE_SAX, 15, "EndDocument\n");
            m_contentHandler->EndDocument();
        } else {
            Tracer::Trace(TRACE_MODULE_SAX, 2, "SAXXMLReaderImpl::EndDocument(): WARNING: no content handler set\n");
        }
    }
    // The trace shows 1 for success, while the return value is true for failure.
    Tracer::Trace(TRACE_MODULE_SAX, 2, "-SAXXMLReaderImpl::Parse(): success = %d\n", m_error ? 0 : 1);
    m_input = nullptr;
    return m_error;
}

int SAXXMLReaderImpl::ReadInputByte()
{
    if (m_input == nullptr || m_error)
        return -1;
    // Unsigned, so bytes from 0x80 up come back positive and cannot be mistaken for the end mark
    // -1.
    unsigned char c = 0;
    uint32_t got = 0;
    const uint32_t status = m_input->Read(&c, 1, got);
    if (status != kStreamOk || got == 0)
        return -1;
    return c;
}

void SAXXMLReaderImpl::OnStartTag(const std::string& name)
{
    // m_element is reused for each tag, so the attributes of the previous one must go first.
    m_element.ClearAttributes();
    m_element.SetName(name.c_str());
    Tracer::Trace(TRACE_MODULE_SAX, 15, "< %s\n", name.c_str());
}

void SAXXMLReaderImpl::OnAttribute(const std::string& name, const std::string& value)
{
    m_element.AddAttribute(name.c_str(), value.c_str());
    Tracer::Trace(TRACE_MODULE_SAX, 15, "\t%s=\"%s\"\n", name.c_str(), value.c_str());
}

void SAXXMLReaderImpl::OnEndStartTag(bool empty)
{
    Tracer::Trace(TRACE_MODULE_SAX, 15, ">\n");
    if (m_contentHandler == nullptr) {
        Tracer::Trace(TRACE_MODULE_SAX, 2, "SAXXMLReaderImpl::EndStartTag(): WARNING: no content handler set\n");
        return;
    }
    // Called at the end of the tag because only then are the attributes complete. For <a/> the
    // EndElement follows at once.
    m_contentHandler->StartElement(nullptr, nullptr, m_element.GetName(), m_element);
    if (empty)
        m_contentHandler->EndElement(nullptr, nullptr, m_element.GetName());
}

void SAXXMLReaderImpl::OnText(const std::string& text)
{
    Tracer::Trace(TRACE_MODULE_SAX, 15, "\t%s\n", text.c_str());
    if (m_contentHandler == nullptr) {
        Tracer::Trace(TRACE_MODULE_SAX, 2, "SAXXMLReaderImpl::AddContent(): WARNING: no content handler set\n");
        return;
    }
    m_contentHandler->Characters(text.c_str());
}

void SAXXMLReaderImpl::OnEndTag(const std::string& name)
{
    Tracer::Trace(TRACE_MODULE_SAX, 15, "</%s>\n", name.c_str());
    if (m_contentHandler == nullptr) {
        Tracer::Trace(TRACE_MODULE_SAX, 2, "SAXXMLReaderImpl::EndTag(): WARNING: no content handler set\n");
        return;
    }
    m_contentHandler->EndElement(nullptr, nullptr, name.c_str());
}

void SAXXMLReaderImpl::OnSyntaxError(const char* message)
{
    // The handler hears of the first error of a parse only; later ones are just traced.
    const bool first = !m_error;
    m_error = true;
    Tracer::Trace(TRACE_MODULE_SAX, 2, "%s\n", message);
    Tracer::Trace(TRACE_MODULE_SAX, 2, "PARSER ERROR\n");
    if (first && m_errorHandler)
        m_errorHandler->Error();
}
