// SPDX-License-Identifier: GPL-3.0-or-later
// Removing personal data from EXIF and XMP. The XMP packet is read by a small scanner of our own
// rather than an XML library: the layer links none, and all it needs are the names and nesting
// of elements and attributes, never their values, entities or a document type.
#include "imaging/personal_data.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "imaging/exif_block.h"

namespace imaging {
namespace {

// Nesting past this is no XMP anyone writes (a structure in an array in a property takes about
// ten levels); a packet nested deeper is dropped rather than followed.
constexpr size_t kMaxXmpDepth = 100;
// Real packets declare a dozen namespaces or two; the cap keeps each name's lookup short.
constexpr size_t kMaxXmpNamespaces = 64;

constexpr std::string_view kExifNs = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kExifExNs = "http://cipa.jp/exif/1.0/";
constexpr std::string_view kAuxNs = "http://ns.adobe.com/exif/1.0/aux/";
constexpr std::string_view kTiffNs = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view kDcNs = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kRightsNs = "http://ns.adobe.com/xap/1.0/rights/";
constexpr std::string_view kPhotoshopNs = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kIptcCoreNs = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";

struct PersonalProperty {
    std::string_view ns;
    std::string_view prefix;  // the one writers use, for a packet that forgot to declare it
    std::string_view name;    // ending in '*': every name that starts with what comes before
};

// Keep in step with the list in personal_data.h.
constexpr PersonalProperty kPersonalProperties[] = {
    {kExifNs, "exif", "GPS*"},
    {kExifNs, "exif", "UserComment"},
    {kExifNs, "exif", "ImageUniqueID"},
    {kExifExNs, "exifEX", "BodySerialNumber"},
    {kExifExNs, "exifEX", "LensSerialNumber"},
    {kExifExNs, "exifEX", "CameraOwnerName"},
    {kExifExNs, "exifEX", "Photographer"},
    {kExifExNs, "exifEX", "ImageEditor"},
    {kAuxNs, "aux", "SerialNumber"},
    {kAuxNs, "aux", "LensSerialNumber"},
    {kAuxNs, "aux", "OwnerName"},
    {kTiffNs, "tiff", "Artist"},
    {kDcNs, "dc", "creator"},
    {kRightsNs, "xmpRights", "Owner"},
    {kPhotoshopNs, "photoshop", "AuthorsPosition"},
    {kPhotoshopNs, "photoshop", "CaptionWriter"},
    {kIptcCoreNs, "Iptc4xmpCore", "CreatorContactInfo"},
};

bool StartsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Letters, digits, "_-.:" and the bytes of UTF-8 sequences; a NUL (as UTF-16 has between its
// ASCII letters) ends a name.
bool IsNameByte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '-' || u == '.' || u == ':' || u >= 0x80;
}

// Finds the byte ranges of the personal properties of a packet and of its comments.
class XmpScanner {
public:
    explicit XmpScanner(std::string_view packet) : m_text(packet) {}

    // False when the packet is not well-formed as far as we read it.
    bool Scan()
    {
        size_t pos = 0;
        while ((pos = m_text.find('<', pos)) != std::string_view::npos) {
            const std::string_view rest = m_text.substr(pos);
            size_t end;
            if (StartsWith(rest, "<?")) {  // the xpacket wrapper, an XML declaration
                if ((end = m_text.find("?>", pos + 2)) == std::string_view::npos)
                    return false;
                pos = end + 2;
            } else if (StartsWith(rest, "<!--")) {
                if ((end = m_text.find("-->", pos + 4)) == std::string_view::npos)
                    return false;
                if (!Removing())
                    cuts.emplace_back(pos, end + 3);
                pos = end + 3;
            } else if (StartsWith(rest, "<![CDATA[")) {
                if ((end = m_text.find("]]>", pos + 9)) == std::string_view::npos)
                    return false;
                pos = end + 3;
            } else if (StartsWith(rest, "<!")) {
                return false;  // a document type, whose entities could say anything
            } else if ((pos = StartsWith(rest, "</") ? EndTag(pos) : StartTag(pos)) == 0) {
                return false;
            }
        }
        return m_open.empty();
    }

    // Ranges [from, to) to leave out, in order and apart.
    std::vector<std::pair<size_t, size_t>> cuts;

private:
    struct Open {
        std::string_view name;
        size_t from;        // where its start tag begins
        size_t namespaces;  // how many declarations were in scope before it
        bool removing;      // it, or an element around it, is personal
    };
    struct Namespace {
        std::string_view prefix, uri;
    };

    bool Removing() const { return !m_open.empty() && m_open.back().removing; }

    size_t SkipSpace(size_t pos) const
    {
        while (pos < m_text.size() && IsSpace(m_text[pos]))
            ++pos;
        return pos;
    }
    std::string_view NameAt(size_t pos) const
    {
        size_t end = pos;
        while (end < m_text.size() && IsNameByte(m_text[end]))
            ++end;
        return m_text.substr(pos, end - pos);
    }

    // Whether the qualified name `name` is one of the personal properties. An element without a
    // prefix is in the default namespace; an attribute without one is in none.
    bool IsPersonal(std::string_view name, bool element) const
    {
        const size_t colon = name.find(':');
        if (colon == std::string_view::npos && !element)
            return false;
        const std::string_view prefix =
            colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
        const std::string_view local =
            colon == std::string_view::npos ? name : name.substr(colon + 1);
        std::string_view uri;
        for (size_t i = m_namespaces.size(); i-- > 0;)
            if (m_namespaces[i].prefix == prefix) {
                uri = m_namespaces[i].uri;
                break;
            }
        for (const PersonalProperty& p : kPersonalProperties) {
            const bool named = p.name.back() == '*'
                                   ? StartsWith(local, p.name.substr(0, p.name.size() - 1))
                                   : local == p.name;
            // The prefix alone is enough too: a property taken out in error is a small loss.
            if (named && (uri == p.ns || (!prefix.empty() && prefix == p.prefix)))
                return true;
        }
        return false;
    }

    // Reads the attributes of the start tag whose name ends at `pos`, calling
    // `visit(name, value, from, to)` for each, [from, to) being the attribute with the space
    // before it. Returns the position after the tag's '>' (0 when the tag is malformed) and
    // whether it closes itself.
    template <class Visit> size_t Attributes(size_t pos, bool& empty, Visit visit) const
    {
        for (;;) {
            const size_t from = pos;
            pos = SkipSpace(pos);
            if (pos >= m_text.size())
                return 0;
            if (m_text[pos] == '>' || StartsWith(m_text.substr(pos), "/>")) {
                empty = m_text[pos] == '/';
                return pos + (empty ? 2 : 1);
            }
            const std::string_view name = NameAt(pos);
            if (pos == from || name.empty())
                return 0;  // attributes are set apart by space
            pos = SkipSpace(pos + name.size());
            if (pos >= m_text.size() || m_text[pos] != '=')
                return 0;
            pos = SkipSpace(pos + 1);
            if (pos >= m_text.size() || (m_text[pos] != '"' && m_text[pos] != '\''))
                return 0;
            const size_t close = m_text.find(m_text[pos], pos + 1);
            if (close == std::string_view::npos)
                return 0;
            const std::string_view value = m_text.substr(pos + 1, close - pos - 1);
            if (value.find('<') != std::string_view::npos)
                return 0;
            pos = close + 1;
            visit(name, value, from, pos);
        }
    }

    // Reads the start tag at `from`; returns the position after it, 0 when it is malformed.
    size_t StartTag(size_t from)
    {
        const std::string_view name = NameAt(from + 1);
        if (name.empty())
            return 0;
        const size_t scope = m_namespaces.size();
        bool empty = false, crowded = false;
        // The tag's own declarations hold for its name and attributes: they are read first.
        const size_t end = Attributes(
            from + 1 + name.size(), empty,
            [&](std::string_view attribute, std::string_view value, size_t, size_t) {
                const bool declares = attribute == "xmlns" || StartsWith(attribute, "xmlns:");
                if (!declares)
                    return;
                if (m_namespaces.size() == kMaxXmpNamespaces)
                    crowded = true;
                else
                    m_namespaces.push_back(
                        {attribute.substr(std::min<size_t>(attribute.size(), 6)), value});
            });
        if (end == 0 || crowded)
            return 0;
        const bool removing = Removing() || IsPersonal(name, true);
        if (!removing)
            Attributes(from + 1 + name.size(), empty,
                       [&](std::string_view attribute, std::string_view, size_t at, size_t to) {
                           if (IsPersonal(attribute, false))
                               cuts.emplace_back(at, to);
                       });
        if (empty) {
            m_namespaces.resize(scope);
            if (removing && !Removing())
                cuts.emplace_back(from, end);
        } else {
            if (m_open.size() == kMaxXmpDepth)
                return 0;
            m_open.push_back({name, from, scope, removing});
        }
        return end;
    }

    // The same for the end tag at `from`, which must close the element open last.
    size_t EndTag(size_t from)
    {
        const std::string_view name = NameAt(from + 2);
        const size_t close = SkipSpace(from + 2 + name.size());
        if (m_open.empty() || name != m_open.back().name || close >= m_text.size() ||
            m_text[close] != '>')
            return 0;
        const Open open = m_open.back();
        m_open.pop_back();
        m_namespaces.resize(open.namespaces);
        if (open.removing && !Removing())
            cuts.emplace_back(open.from, close + 1);
        return close + 1;
    }

    std::string_view m_text;
    std::vector<Open> m_open;
    std::vector<Namespace> m_namespaces;
};

}  // namespace

bool RemovePersonalXmp(std::vector<uint8_t>& xmp)
{
    if (xmp.empty())
        return true;
    const std::string_view packet(reinterpret_cast<const char*>(xmp.data()), xmp.size());
    XmpScanner scanner(packet);
    // A packet we cannot follow might hold anything where we did not look: it goes whole.
    if (xmp.size() > kMaxXmpBytes || !scanner.Scan()) {
        xmp.clear();
        return false;
    }
    std::vector<uint8_t> kept;
    kept.reserve(xmp.size());
    size_t from = 0;
    for (const auto& [cutFrom, cutTo] : scanner.cuts) {
        kept.insert(kept.end(), xmp.begin() + long(from), xmp.begin() + long(cutFrom));
        from = cutTo;
    }
    kept.insert(kept.end(), xmp.begin() + long(from), xmp.end());
    xmp = std::move(kept);
    return true;
}

Status RemovePersonalData(Metadata& meta)
{
    try {
        if (!meta.exif.empty())
            (void)RemovePersonalExif(meta.exif);  // a damaged block is dropped: nothing to say
        (void)RemovePersonalXmp(meta.xmp);
        return Status::Ok();
    } catch (const std::bad_alloc&) {
        meta.exif.clear();
        meta.xmp.clear();
        return Status::Fail(ErrorCode::OutOfMemory,
                            "metadata: out of memory removing personal data");
    }
}

}  // namespace imaging
