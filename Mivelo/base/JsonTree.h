#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include <optional>
#include <vector>

// A parsed JSON text, read-only. Parsing is strict (RFC 8259: one value,
// UTF-8, no trailing commas or comments, nesting up to maxDepth levels) and
// fast: one pass over the bytes into a flat table of nodes whose texts point
// into the source, so the saved download list reads in a fraction of the
// time a QJsonDocument takes.
class JsonTree
{
public:
    static constexpr int maxDepth = 512;

    enum class Type : quint8 { Undefined, Null, Bool, Number, String, Array, Object };

    class Value;
    class Iterator;

    // Nothing when the text is not JSON.
    static std::optional<JsonTree> parse(const QByteArray &text);

    Value root() const;

private:
    struct Node
    {
        Type type = Type::Undefined;
        bool flag = false;       // Bool: its value; Number: written as a whole number that fits
        bool textDecoded = false; // String: the text lies in m_decoded, not in m_source
        qint32 next = -1;        // the next element or member of the parent
        qint32 firstChild = -1;  // Array, Object
        qint32 childCount = 0;
        qint32 keyOffset = 0;    // member of an Object: its key
        qint32 keyLength = 0;
        bool keyDecoded = false;
        qint32 textOffset = 0;   // String
        qint32 textLength = 0;
        double number = 0;
        qint64 integer = 0;
    };

    friend class Parser;
    friend class Value;
    friend class Iterator;

    QByteArrayView text(qint32 offset, qint32 length, bool decoded) const;

    QByteArray m_source;
    QByteArray m_decoded; // strings that held escapes, decoded
    std::vector<Node> m_nodes;
};

// One value of a JsonTree (or an undefined one, for a missing member). It
// refers to the tree, which must outlive it.
class JsonTree::Value
{
public:
    Value() = default;

    Type type() const { return m_tree ? node().type : Type::Undefined; }
    bool isUndefined() const { return type() == Type::Undefined; }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() == Type::Number; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    bool toBool() const { return isBool() && node().flag; }
    double toDouble() const { return isNumber() ? node().number : 0; }
    // The number as an integer when it was written as a whole number that fits.
    std::optional<qint64> exactInteger() const;
    QString toString() const;
    QByteArrayView utf8() const; // the bytes of a string

    // The member of an object under the key (the last one when the key
    // repeats); undefined when there is none or this is no object.
    Value member(QLatin1StringView key) const;
    qsizetype size() const { return isArray() || isObject() ? node().childCount : 0; }

    // The elements of an array (the member values of an object).
    Iterator begin() const;
    Iterator end() const;

private:
    friend class JsonTree;
    friend class Iterator;
    Value(const JsonTree *tree, qint32 index) : m_tree(tree), m_index(index) {}
    const Node &node() const { return m_tree->m_nodes[size_t(m_index)]; }

    const JsonTree *m_tree = nullptr;
    qint32 m_index = -1;
};

class JsonTree::Iterator
{
public:
    Value operator*() const { return Value(m_tree, m_index); }
    Iterator &operator++()
    {
        m_index = m_tree->m_nodes[size_t(m_index)].next;
        return *this;
    }
    bool operator==(const Iterator &other) const { return m_index == other.m_index; }

private:
    friend class Value;
    Iterator(const JsonTree *tree, qint32 index) : m_tree(tree), m_index(index) {}
    const JsonTree *m_tree;
    qint32 m_index;
};
