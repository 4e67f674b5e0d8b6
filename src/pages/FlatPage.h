#pragma once
// The parser worker's answer as the program keeps it: the answer's bytes as
// they came, and tables of where each node and element sits in them. The
// reading checks every length and every open/close against the
// bytes, so that nothing the worker wrote can make the program read outside
// them; an answer that does not check out is no document. All walks are
// loops over the tables, however deep the page nests.
//
// Every element's text as shown is read in the same single pass, into one
// text index: nested elements share it, so the texts of all elements cost
// what the page's text costs, however deep anchors or spans nest.
#include <QByteArray>

#include <cstdint>
#include <string>
#include <string_view>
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
        std::uint32_t textScope; // where its shown text lies in the text index
        std::uint32_t textBegin;
        std::uint32_t textEnd;
        std::uint16_t tag; // GumboTag
        std::uint8_t ns;   // GumboNamespaceEnum
    };
    struct Node {
        std::int32_t element; // its element index, or -1 for text
        std::uint32_t text;   // text: offset in the payload
        std::uint32_t length; // text: length
    };

    // Reading an answer while it arrives: start() with where its tokens
    // begin in the buffer and how large it says it is, feed() the buffer
    // after each arrival, end() once it is all in. Each is false (and the
    // page empty) when what came is not a well-formed answer.
    void start(std::size_t at, std::size_t expected);
    bool feed(const QByteArray &buffer);
    bool end(const QByteArray &buffer);

    // What the worker says of the page's text: the charset it was read in,
    // the byte order mark in front of it, and the page as UTF-8 when it had
    // to be decoded (else the page's own bytes behind the mark are its text).
    QByteArray charset() const;
    std::uint32_t byteOrderMark() const { return m_bom; }
    bool decoded() const { return m_decoded; }
    QByteArray decodedText() const;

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
    std::string_view shownText(int i) const;
    std::string rawText(int i) const;

private:
    bool refuse();
    bool readPreamble(const QByteArray &buffer);
    void addText(const char *p, std::size_t n);
    void openText(Element &e);
    void closeText(Element &e);

    // A stretch of shown text being read: the document's, or that of an
    // element whose content is never shown within its ancestors' text
    // (a script, a <noscript>), which is read apart and shows only as its own.
    struct TextScope {
        std::string text;
        std::uint32_t index;
        bool pending = false; // a blank is due before the next character
    };

    QByteArray m_payload;
    std::size_t m_read = 0;
    std::vector<std::int32_t> m_open; // elements not yet closed, while reading
    std::vector<Element> m_elements;
    std::vector<Node> m_nodes;
    bool m_preambleRead = false;
    std::uint32_t m_charset = 0, m_charsetLength = 0;
    std::uint32_t m_bom = 0;
    bool m_decoded = false;
    std::uint32_t m_decodedText = 0, m_decodedLength = 0;
    std::vector<TextScope> m_scopes;        // open while reading
    std::vector<std::uint32_t> m_scopeBase; // where each scope's text starts in m_shown
    std::string m_shown;                    // the texts of the scopes apart
    std::string m_documentText;             // the text of the document's own scope
};

} // namespace md
