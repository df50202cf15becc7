/*
 * Streams an XML file of public-transport lines through Expat and turns each well-formed line into
 * a MapEdge for the receiver. Read resets the parse state and runs the parser, which calls back
 * into StartElement, Characters and EndElement. A Traffic start opens an edge, the ends of its
 * inner elements fill it, and the Traffic end checks it and hands it over. Faults collect in
 * shared members, and the first failing line stops delivery for the rest of the file. Edges
 * delivered before that stay with the receiver, so a false result does not mean that nothing
 * arrived.
 */
#include "Import/MapDrawingFI/PublicTrafficHandler.h"

#include <cmath>
#include <string_view>

#include "VyCommon/File.h"
#include "VyCommon/InputStreamBuffer.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/Strings/NumberText.h"
#include "VyCommon/XLogger.h"

namespace {

constexpr uint32_t kLogFiles = 0x10000400;
constexpr uint32_t kBufferSize = 102400;

enum Element { kTraffic = 0, kObjID, kCatID, kObjName, kGeomLIN, kGeoCode, kGeoX, kGeoY };
// Indexed by Element: the constructor stores each position as the element's code, so both lists
// must keep the same order.
const char* const kElementNames[] = {"Traffic", "ObjID", "CatID", "ObjName", "GeomLIN", "GeoCode", "GeoX", "GeoY"};

struct CategoryEntry {
    int32_t catId;
    uint16_t category;
};
// CatID in the file on the left, the edge's m_category on the right: CatID 230 gives category 14.
// An id without a row here fails the file.
constexpr CategoryEntry kCategories[] = {{210, 8}, {230, 14}, {240, 15}}; // RAILWAY, SUBWAY, TRAM

using NumberText::Trimmed;

} // namespace

PublicTrafficHandler::PublicTrafficHandler()
{
    for (int i = 0; i < static_cast<int>(sizeof kElementNames / sizeof kElementNames[0]); ++i)
        m_elements[kElementNames[i]] = i;
}

PublicTrafficHandler::~PublicTrafficHandler() = default;

bool PublicTrafficHandler::CategoryOf(int32_t catId, uint16_t& category)
{
    for (const CategoryEntry& e : kCategories)
        if (e.catId == catId) {
            category = e.category;
            return true;
        }
    return false;
}

bool PublicTrafficHandler::Read(const MrString& path, MapShapeReceiver& receiver)
{
    XLogger* log = XLogger::Instance();
    m_edgesCreated = 0;
    // Borrowed for the duration of this call and cleared at the end; EndTraffic dereferences it
    // unchecked.
    m_receiver = &receiver;
    m_path = path.ToUtf8();
    m_edge.reset();
    m_objectId.clear();
    m_latitude = m_longitude = 0.0;
    m_haveLatitude = m_haveLongitude = false;
    m_failed = m_parseError = false;
    log->Log(kLogFiles, "Start read public traffic map data ... ");
    bool ok = false;
    std::unique_ptr<File> file(File::CreateReader(path));
    if (!file || file->Open() != 0) {
        log->Log(kLogFiles, "Error: Unable to open file!");
        log->LogDetail(kLogFiles, "Public-transport file: %s", m_path.c_str());
    } else {
        bool parseFailed = true;
        {
            // The inner scope destroys the buffer, which works on the raw file pointer, before the
            // file is closed.
            InputStreamBuffer buffer(file.get(), kBufferSize);
            // True means failure here, the reverse of Read's own result.
            parseFailed = ParseWithExpat(&buffer, this, this);
        }
        file->Close();
        if (parseFailed || m_parseError) {
            log->Log(XLOG_ERROR, "ERROR: The public-transport file %s is not well-formed XML!", m_path.c_str());
            m_failed = true;
        }
        ok = !m_failed;
    }
    m_edge.reset(); // a line the document did not finish
    m_receiver = nullptr;
    log->Log(kLogFiles, "%u map edges created.", m_edgesCreated);
    return ok;
}

void PublicTrafficHandler::Error()
{
    m_parseError = true;
}

void PublicTrafficHandler::Characters(const char* text)
{
    // Appends because Expat may deliver the text of one element in several pieces.
    if (text != nullptr)
        m_text += text;
}

std::string PublicTrafficHandler::LineLabel() const
{
    return m_objectId.empty() ? std::string("a line without ObjID") : "ObjID " + m_objectId;
}

// Inside a line only the first fault is kept, and EndTraffic reports it with the label, since the
// ObjID may still follow. Outside a line it is logged at once and fails the file.
void PublicTrafficHandler::Fault(const std::string& what)
{
    if (m_edge != nullptr) {
        if (m_lineFault.empty())
            m_lineFault = what;
        return;
    }
    XLogger::Instance()->Log(XLOG_ERROR, "ERROR: The public-transport file %s: %s!", m_path.c_str(), what.c_str());
    m_failed = true;
}

void PublicTrafficHandler::StartElement(const char*, const char*, const char* qualifiedName, const SAXAttributes&)
{
    // Done for unknown elements too, so that an element's text never begins with that of an
    // earlier one.
    m_text.clear();
    int element = -1;
    if (qualifiedName == nullptr || !m_elements.Lookup(qualifiedName, element) || element != kTraffic)
        return;
    if (m_edge != nullptr) {
        // Dropping the outer edge first makes Fault log at once instead of storing the message.
        // LineLabel still names the outer line, as m_objectId is cleared further down.
        m_edge.reset();
        m_lineFault.clear();
        Fault(LineLabel() + ": a Traffic element inside another one");
    }
    m_edge = std::make_unique<MapEdge>(0, 0); // drawing category 0, export zone 0
    m_name.clear();
    m_objectId.clear();
    m_lineFault.clear();
    m_lostPoints = 0;
}

void PublicTrafficHandler::EndElement(const char*, const char*, const char* qualifiedName)
{
    int element = -1;
    if (qualifiedName == nullptr || !m_elements.Lookup(qualifiedName, element))
        return;
    const bool inLine = m_edge != nullptr;
    switch (element) {
    case kTraffic:
        // After a nested Traffic the outer end tag arrives with no edge open.
        if (inLine)
            EndTraffic();
        break;
    case kObjID:
        m_objectId = std::string(Trimmed(m_text));
        break;
    case kCatID: {
        int32_t catId = 0;
        uint16_t category = 0;
        if (!inLine)
            Fault("a CatID outside any Traffic element");
        else if (!NumberText::Parse(m_text, catId) || !CategoryOf(catId, category))
            Fault("unknown CatID \"" + std::string(Trimmed(m_text)) + "\"");
        else
            m_edge->m_category = category;
        break;
    }
    case kObjName:
        if (!inLine) {
            Fault("an ObjName outside any Traffic element");
            break;
        }
        // Several names in one line are joined: "U1" and "U2" become "U1,U2".
        if (!m_name.empty())
            m_name += ',';
        m_name += m_text;
        m_edge->m_name = MrString(m_name.c_str());
        break;
    case kGeoCode:
        if (inLine)
            AddPoint();
        else
            Fault("a GeoCode outside any Traffic element");
        break;
    case kGeoX:
        if (!NumberText::Parse(m_text, m_longitude) || std::fabs(m_longitude) > 180.0)
            Fault("GeoX \"" + std::string(Trimmed(m_text)) + "\" is no longitude");
        else
            m_haveLongitude = true;
        break;
    case kGeoY:
        // The poles are excluded because the Mercator projection runs to infinity there, while a
        // longitude of exactly 180 is accepted.
        if (!NumberText::Parse(m_text, m_latitude) || std::fabs(m_latitude) >= 90.0)
            Fault("GeoY \"" + std::string(Trimmed(m_text)) + "\" is no latitude");
        else
            m_haveLatitude = true;
        break;
    default: // GeomLIN
        break;
    }
}

void PublicTrafficHandler::AddPoint()
{
    // The flags are reset per file, not per line or point, so a GeoCode lacking one coordinate
    // takes the last one read.
    if (!m_haveLatitude || !m_haveLongitude) {
        ++m_lostPoints;
        return;
    }
    MercatorPosition position;
    position.SetFromDegrees(m_latitude, m_longitude);
    m_edge->m_points.Add(MapMercatorPoint(position.m_x, position.m_y));
}

void PublicTrafficHandler::EndTraffic()
{
    XLogger* log = XLogger::Instance();
    // Moving the edge out closes the line, and the edge is freed on each early return below.
    std::unique_ptr<MapEdge> edge = std::move(m_edge);
    const std::string label = LineLabel();
    if (m_lostPoints > 0)
        log->Log(XLOG_ERROR, "Warning: The public-transport file %s, %s: %u points before any GeoX and GeoY left out.",
                 m_path.c_str(), label.c_str(), m_lostPoints);
    if (!m_lineFault.empty()) {
        log->Log(XLOG_ERROR, "ERROR: The public-transport file %s, %s: %s!", m_path.c_str(), label.c_str(),
                 m_lineFault.c_str());
        m_failed = true;
    }
    if (m_failed)
        return; // the file fails: nothing more is handed over
    if (edge->m_points.GetSize() < 2) {
        log->Log(XLOG_ERROR, "Warning: The public-transport file %s, %s: a line of %d points is not drawn.",
                 m_path.c_str(), label.c_str(), edge->m_points.GetSize());
        return;
    }
    // Ownership passes to the receiver, so the edge must not be touched afterwards.
    m_receiver->ReceiveEdge(edge.release());
    ++m_edgesCreated;
}
