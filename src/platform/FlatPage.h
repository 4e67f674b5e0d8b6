#pragma once
// The parser worker's answer as the program keeps it: the answer's bytes as
// they came, and tables of where each node and element sits in them. The
// reading checks every length and every open/close against the
// bytes, so that nothing the worker wrote can make the program read outside
// them; an answer that does not check out is no document. All walks are
// loops over the tables, however deep the page nests.
#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

namespace md {

class FlatPage {
public:
    struct Element {
        std::uint32_t node;       // this element's place among the nodes
        std::uint32_t nodeEnd;    // one past its last node
        std::uint32_t elementEnd; // one past the last element inside it
        std::int32_t parent;      // element index, -1 under the document
        std::uint32_t name;       // offset of the name in the payload
        std::uint32_t nameLength;
        std::uint32_t attributes; // offset of the first attribute
        std::uint32_t attributeCount;
        std::uint16_t tag;        // GumboTag
        std::uint8_t ns;          // GumboNamespaceEnum
    };
    struct Node {
        std::int32_t element;     // its element index, or -1 for text
        std::uint32_t text;       // text: offset in the payload
        std::uint32_t length;     // text: length
    };

    // Reading an answer while it arrives: start() with where its tokens
    // begin in the buffer and how large it says it is, feed() the buffer
    // after each arrival, end() once it is all in. Each is false (and the
    // page empty) when what came is not a well-formed answer.
    void start(std::size_t at, std::size_t expected);
    bool feed(const QByteArray &buffer);
    bool end(const QByteArray &buffer);
    // All at once.
    bool read(const QByteArray &payload);

    const std::vector<Element> &elements() const { return m_elements; }
    const Element &element(int i) const { return m_elements[static_cast<std::size_t>(i)]; }
    int count() const { return static_cast<int>(m_elements.size()); }

    QByteArray name(int i) const;
    // The attribute's value, or nullptr when the element has none by that
    // (ASCII case-insensitive) name; *length gets its length.
    const char *attribute(int i, const char *name, std::uint32_t *length) const;
    bool hasAttribute(int i, const char *name) const;
    QByteArray attributeBytes(int i, const char *name) const;
    QString attributeText(int i, const char *name) const;
    bool isHtml(int i, int tag) const;

    // Text as shown (see DomElement::outerText), and the raw text content.
    std::string shownText(int i) const;
    std::string rawText(int i) const;

private:
    bool refuse();

    QByteArray m_payload;
    std::size_t m_read = 0;
    std::vector<std::int32_t> m_open; // elements not yet closed, while reading
    std::vector<Element> m_elements;
    std::vector<Node> m_nodes;
};

} // namespace md
