/*
 * Turns a JSON text into a flat table of nodes and reads values back out of it. JsonTree::parse
 * checks the size and the UTF-8 first, then Parser walks the bytes, adding a container's node
 * before those of its children and linking siblings by index. Strings are kept as offsets, into
 * the source when they hold no escapes and into a second buffer when they do. A Value is a tree
 * pointer and an index, so lookups and iteration follow the links between nodes, and text is
 * copied only by toString().
 */
#include "base/JsonTree.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes one code point in one to four bytes: U+00E9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
// Surrogates are not checked for here; the caller replaces them first.
void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xc0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.append(char(0xe0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3f)));
        out.append(char(0x80 | (c & 0x3f)));
    } else {
        out.append(char(0xf0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3f)));
        out.append(char(0x80 | ((c >> 6) & 0x3f)));
        out.append(char(0x80 | (c & 0x3f)));
    }
}

} // namespace

// Recursive descent over the bytes; every failure makes the whole text fail.
class Parser
{
public:
    // Keeps raw pointers into the tree's source, so m_source must be set beforehand and stay
    // unchanged while parsing. The class stands outside the unnamed namespace because the friend
    // declaration in JsonTree names it in the enclosing one.
    explicit Parser(JsonTree &tree) : m_tree(tree), m_text(tree.m_source.constData()), m_end(m_text + tree.m_source.size()) {}

    bool parseDocument()
    {
        if (m_end - m_text >= 3 && std::memcmp(m_text, "\xEF\xBB\xBF", 3) == 0)
            m_text += 3; // a byte-order mark
        m_position = m_text;
        skipSpace();
        if (parseValue(0) < 0)
            return false;
        skipSpace();
        return m_position == m_end;
    }

private:
    using Node = JsonTree::Node;
    using Type = JsonTree::Type;

    void skipSpace()
    {
        while (m_position < m_end && isJsonSpace(*m_position))
            ++m_position;
    }

    bool consume(const char *word, size_t length)
    {
        if (size_t(m_end - m_position) < length || std::memcmp(m_position, word, length) != 0)
            return false;
        m_position += length;
        return true;
    }

    // Returns an index rather than a reference, because a later push_back() may move the table.
    qint32 addNode(Type type)
    {
        Node node;
        node.type = type;
        m_tree.m_nodes.push_back(node);
        return qint32(m_tree.m_nodes.size() - 1);
    }

    // Returns the new node's index, or -1.
    qint32 parseValue(int depth)
    {
        if (m_position >= m_end)
            return -1;
        switch (*m_position) {
        case '{':
            return parseContainer(depth, true);
        case '[':
            return parseContainer(depth, false);
        case '"': {
            const qint32 index = addNode(Type::String);
            qint32 offset = 0;
            qint32 length = 0;
            bool decoded = false;
            if (!parseString(offset, length, decoded))
                return -1;
            Node &node = m_tree.m_nodes[size_t(index)];
            node.textOffset = offset;
            node.textLength = length;
            node.textDecoded = decoded;
            return index;
        }
        case 't':
            if (consume("true", 4)) {
                const qint32 index = addNode(Type::Bool);
                m_tree.m_nodes[size_t(index)].flag = true;
                return index;
            }
            return -1;
        case 'f':
            return consume("false", 5) ? addNode(Type::Bool) : -1;
        case 'n':
            return consume("null", 4) ? addNode(Type::Null) : -1;
        default:
            return parseNumber();
        }
    }

    qint32 parseContainer(int depth, bool isObject)
    {
        // The outermost container has depth 0, so 512 nested levels pass and the 513th fails. The
        // limit also bounds the recursion, and with it the stack used.
        if (depth >= JsonTree::maxDepth)
            return -1;
        // Adding the container before its children puts the root at index 0, where root() looks
        // for it. For [7,8] the array is node 0 with firstChild 1, node 1 has next 2, and node 2
        // keeps next -1.
        const qint32 index = addNode(isObject ? Type::Object : Type::Array);
        const char close = isObject ? '}' : ']';
        ++m_position;
        skipSpace();
        if (m_position < m_end && *m_position == close) {
            ++m_position;
            return index;
        }
        qint32 last = -1;
        qint32 count = 0;
        for (;;) {
            qint32 keyOffset = 0;
            qint32 keyLength = 0;
            bool keyDecoded = false;
            if (isObject) {
                if (m_position >= m_end || *m_position != '"' || !parseString(keyOffset, keyLength, keyDecoded))
                    return -1;
                skipSpace();
                if (m_position >= m_end || *m_position != ':')
                    return -1;
                ++m_position;
                skipSpace();
            }
            const qint32 child = parseValue(depth + 1);
            if (child < 0)
                return -1;
            // Looked up only after parseValue() returns: nodes added in the recursion can move the
            // table and would leave an earlier reference dangling.
            Node &childNode = m_tree.m_nodes[size_t(child)];
            childNode.keyOffset = keyOffset;
            childNode.keyLength = keyLength;
            childNode.keyDecoded = keyDecoded;
            if (last < 0)
                m_tree.m_nodes[size_t(index)].firstChild = child;
            else
                m_tree.m_nodes[size_t(last)].next = child;
            last = child;
            ++count;
            skipSpace();
            if (m_position >= m_end)
                return -1;
            // After a comma the loop goes straight on to a key or value, so [1,] and {"a":1,} fail
            // instead of closing.
            if (*m_position == ',') {
                ++m_position;
                skipSpace();
                continue;
            }
            if (*m_position != close)
                return -1;
            ++m_position;
            m_tree.m_nodes[size_t(index)].childCount = count;
            return index;
        }
    }

    // At the opening quote. Gives where the string's UTF-8 bytes lie.
    bool parseString(qint32 &offset, qint32 &length, bool &decoded)
    {
        const char *start = ++m_position;
        while (m_position < m_end) {
            const char c = *m_position;
            if (c == '"') {
                // Counted from the start of m_source, not from m_text, which lies three bytes
                // further on after a byte-order mark.
                offset = qint32(start - m_tree.m_source.constData());
                length = qint32(m_position - start);
                decoded = false;
                ++m_position;
                return true;
            }
            if (c == '\\')
                return parseEscapedString(start, offset, length, decoded);
            // char may be signed: without the cast, UTF-8 bytes from 0x80 up would compare below
            // 0x20 and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            ++m_position;
        }
        return false;
    }

    // Takes over at the first backslash: copies the plain bytes before it, then decodes the rest
    // up to the closing quote. The result goes on the end of m_decoded, which keys and string
    // values share. For "a\tb" the prefix is "a" and the length comes to 3.
    bool parseEscapedString(const char *start, qint32 &offset, qint32 &length, bool &decoded)
    {
        QByteArray &out = m_tree.m_decoded;
        offset = qint32(out.size());
        out.append(start, m_position - start);
        while (m_position < m_end) {
            const char c = *m_position++;
            if (c == '"') {
                length = qint32(out.size() - offset);
                decoded = true;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out.append(c);
                continue;
            }
            if (m_position >= m_end)
                return false;
            switch (*m_position++) {
            case '"':
                out.append('"');
                break;
            case '\\':
                out.append('\\');
                break;
            case '/':
                out.append('/');
                break;
            case 'b':
                out.append('\b');
                break;
            case 'f':
                out.append('\f');
                break;
            case 'n':
                out.append('\n');
                break;
            case 'r':
                out.append('\r');
                break;
            case 't':
                out.append('\t');
                break;
            case 'u': {
                char32_t unit = 0;
                if (!parseHex4(unit))
                    return false;
                if (unit >= 0xD800 && unit < 0xDC00 && m_end - m_position >= 6 && m_position[0] == '\\' && m_position[1] == 'u') {
                    const char *save = m_position;
                    m_position += 2;
                    char32_t low = 0;
                    if (parseHex4(low) && low >= 0xDC00 && low < 0xE000)
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    else
                        m_position = save;
                }
                if (unit >= 0xD800 && unit < 0xE000)
                    unit = 0xFFFD; // half of a pair without its other half
                appendUtf8(out, unit);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // Shifts four hex digits into unit, which the caller must have set to 0. The position moves
    // only when all four are valid.
    bool parseHex4(char32_t &unit)
    {
        if (m_end - m_position < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_position[i]);
            if (digit < 0)
                return false;
            unit = unit * 16 + char32_t(digit);
        }
        m_position += 4;
        return true;
    }

    qint32 parseNumber()
    {
        const char *start = m_position;
        if (m_position < m_end && *m_position == '-')
            ++m_position;
        if (m_position >= m_end)
            return -1;
        // A leading zero ends the whole part: in "012" the number stops after the "0", and the
        // caller then fails on the "1".
        if (*m_position == '0') {
            ++m_position;
        } else if (*m_position >= '1' && *m_position <= '9') {
            while (m_position < m_end && *m_position >= '0' && *m_position <= '9')
                ++m_position;
        } else {
            return -1;
        }
        bool whole = true;
        bool negativeExponent = false;
        if (m_position < m_end && *m_position == '.') {
            whole = false;
            ++m_position;
            if (!digits())
                return -1;
        }
        if (m_position < m_end && (*m_position == 'e' || *m_position == 'E')) {
            whole = false;
            ++m_position;
            if (m_position < m_end && (*m_position == '+' || *m_position == '-'))
                negativeExponent = *m_position++ == '-';
            if (!digits())
                return -1;
        }
        const qint32 index = addNode(Type::Number);
        Node &node = m_tree.m_nodes[size_t(index)];
        if (std::from_chars(start, m_position, node.number).ec != std::errc()) {
            // Out of range: too small reads as zero, too large as an infinity.
            const double magnitude = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
            node.number = *start == '-' ? -magnitude : magnitude;
        }
        // 1.0 and 1e3 do not count as whole, because of how they are written. 9223372036854775808
        // does, but it is one above the qint64 range: the flag stays false and only the double
        // holds it.
        if (whole)
            node.flag = std::from_chars(start, m_position, node.integer).ec == std::errc();
        return index;
    }

    bool digits()
    {
        const char *first = m_position;
        while (m_position < m_end && *m_position >= '0' && *m_position <= '9')
            ++m_position;
        return m_position > first;
    }

    JsonTree &m_tree;
    const char *m_text;
    const char *m_end;
    const char *m_position = nullptr;
};

std::optional<JsonTree> JsonTree::parse(const QByteArray &text)
{
    // Offsets and indices are qint32, so the size is bounded first. Each escape takes fewer bytes
    // once decoded, so m_decoded stays within the same bound. Checking the UTF-8 here lets the
    // parser copy string bytes without validating them again.
    if (text.size() >= std::numeric_limits<qint32>::max() || !QByteArrayView(text).isValidUtf8())
        return std::nullopt;
    JsonTree tree;
    tree.m_source = text;
    tree.m_nodes.reserve(size_t(text.size() / 16) + 1);
    Parser parser(tree);
    if (!parser.parseDocument())
        return std::nullopt;
    return tree;
}

JsonTree::Value JsonTree::root() const
{
    return m_nodes.empty() ? Value() : Value(this, 0);
}

QByteArrayView JsonTree::text(qint32 offset, qint32 length, bool decoded) const
{
    const QByteArray &buffer = decoded ? m_decoded : m_source;
    return QByteArrayView(buffer.constData() + offset, length);
}

std::optional<qint64> JsonTree::Value::exactInteger() const
{
    // Bool nodes use the same flag, so the type must be checked too; otherwise true would read as
    // the integer 0.
    if (isNumber() && node().flag)
        return node().integer;
    return std::nullopt;
}

QString JsonTree::Value::toString() const
{
    return isString() ? QString::fromUtf8(utf8()) : QString();
}

QByteArrayView JsonTree::Value::utf8() const
{
    if (!isString())
        return {};
    const Node &n = node();
    return m_tree->text(n.textOffset, n.textLength, n.textDecoded);
}

JsonTree::Value JsonTree::Value::member(QLatin1StringView key) const
{
    if (!isObject())
        return {};
    // Compared byte for byte with the UTF-8 key in the tree, so the key passed in has to be ASCII:
    // "é" is one byte in Latin-1 and two in UTF-8.
    const QByteArrayView wanted(key.data(), key.size());
    qint32 found = -1;
    // The walk goes on after a match so that a later duplicate wins: {"a":1,"a":2} gives 2.
    for (qint32 child = node().firstChild; child >= 0; child = m_tree->m_nodes[size_t(child)].next) {
        const Node &n = m_tree->m_nodes[size_t(child)];
        if (n.keyLength == wanted.size() && m_tree->text(n.keyOffset, n.keyLength, n.keyDecoded) == wanted)
            found = child;
    }
    return found < 0 ? Value() : Value(m_tree, found);
}

JsonTree::Iterator JsonTree::Value::begin() const
{
    // size() is 0 for an undefined value, so node() is not reached through a null tree pointer.
    return Iterator(m_tree, size() > 0 ? node().firstChild : -1);
}

JsonTree::Iterator JsonTree::Value::end() const
{
    // The last child's next is -1 too, so stepping past it compares equal to this.
    return Iterator(m_tree, -1);
}
