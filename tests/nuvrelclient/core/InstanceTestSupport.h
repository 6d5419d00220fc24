#pragma once

#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/SystemState.h"
#include "tests/nuvrelclient/core/NuvrelTestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// An ort's table text from its fields: each field ended by CR, as the client keeps it.
inline QString ortText(const QStringList& fields) {
    return fields.join('\r') + '\r';
}

// A column header: code, name, global index, value type and type code.
inline QString column(const QString& code, const QString& name, int index, const QString& type = "real",
                      int kind = 0) {
    return QStringLiteral("%1{|}%2{|}%3{|}%4{|}%5").arg(code, name).arg(index).arg(type).arg(kind);
}

struct OrtSpec {
    QString name;
    QStringList fields;
};

// A class node with these orts as its key arguments (no holder yet).
template <class Node = TPartNode>
std::unique_ptr<Node> nodeWithOrts(const QList<OrtSpec>& orts, quint8 type = nodetype::PartClass,
                                   const QString& oid = QStringLiteral("C_TEST")) {
    auto node =
        std::make_unique<Node>(oid, type, QStringLiteral("rxFMPack"), QStringLiteral("Тестовый класс"));
    auto keys = std::make_unique<TKeyArguments>();
    for (const OrtSpec& o : orts)
        keys->AddOrt(o.name, ortText(o.fields));
    node->SetKeyArguments(std::move(keys));
    return node;
}

// Builds the node's instance holder for the session and returns it.
inline TInstanceHolder* holderOf(TAbstractPartNode& node, TVXSystemState* session) {
    node.SetInstanceHolder(std::make_unique<TInstanceHolder>(&node, session, QString()));
    return node.InstanceHolder();
}

// The values of the rows of a table, each row's values joined by "|".
inline QStringList rowTexts(const TParamTable& pt) {
    QStringList out;
    for (int r = 0; r < pt.RowCount(); ++r) {
        QStringList values;
        for (int c = 0; c < pt.ColCount(); ++c)
            values << pt.GetRow(r)->GetValue(c);
        out << values.join('|');
    }
    return out;
}
