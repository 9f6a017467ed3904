#include "Message.h"

#include "DbError.h"
#include "FbClient.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace qm::db {

namespace {

constexpr unsigned kMaxVarchar = 32765;

// Firebird counts dates in days from 17 November 1858 and times of day in ten-thousandths of a
// second.
const QDate kDayZero(1858, 11, 17);

QDate fbDate(ISC_DATE d) {
    return kDayZero.addDays(d);
}

QTime fbTime(ISC_TIME t) {
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

template <class T> QByteArray bytesOf(T value) {
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

std::vector<InputParam> encodeInput(const char* component,
                                    const std::vector<std::string>& markerNames,
                                    const std::map<std::string, ParamValue>& values,
                                    const TextCodec& codec) {
    std::vector<InputParam> out;
    out.reserve(markerNames.size());
    for (const std::string& name : markerNames) {
        auto it = values.find(name);
        if (it == values.end())
            throw std::logic_error(std::string(component) + ": parameter " + name + " not set");
        const QString shownName = QString::fromLatin1(name.c_str());
        if (const auto* n = std::get_if<qint32>(&it->second)) {
            out.push_back({SQL_LONG, unsigned(sizeof(ISC_LONG)), 0, bytesOf(ISC_LONG(*n))});
        } else if (const auto* text = std::get_if<QString>(&it->second)) {
            const QByteArray encoded = codec.encode(*text);
            if (unsigned(encoded.size()) > kMaxVarchar)
                throw DbError(QStringLiteral("Tekst parametru %1 jest za długi (%2 bajtów, "
                                             "najwyżej %3); nic nie zostało wysłane do bazy.")
                                  .arg(shownName)
                                  .arg(encoded.size())
                                  .arg(kMaxVarchar));
            const auto length = static_cast<unsigned short>(encoded.size());
            out.push_back({SQL_VARYING, std::max<unsigned>(1, length), codec.firebirdCharsetId(),
                           bytesOf(length) + encoded});
        } else {
            const QDate& date = std::get<QDate>(it->second);
            if (!date.isValid())
                throw DbError(QStringLiteral("Niepoprawna data w parametrze %1.").arg(shownName));
            out.push_back({SQL_TYPE_DATE, unsigned(sizeof(ISC_DATE)), 0,
                           bytesOf(ISC_DATE(kDayZero.daysTo(date)))});
        }
    }
    return out;
}

void decodeRow(const std::vector<OutputField>& fields, const unsigned char* message,
               const TextCodec& codec, std::vector<Value>& row) {
    for (const OutputField& f : fields) {
        Value& v = row.emplace_back();
        short isNull = 0;
        std::memcpy(&isNull, message + f.nullOffset, sizeof isNull);
        if (isNull)
            continue;
        const unsigned char* at = message + f.offset;
        const auto load = [at](auto& target) { std::memcpy(&target, at, sizeof target); };
        switch (f.type) {
        case SQL_SHORT: {
            ISC_SHORT x;
            load(x);
            v.integer = x;
            break;
        }
        case SQL_LONG: {
            ISC_LONG x;
            load(x);
            v.integer = x;
            break;
        }
        case SQL_INT64: {
            ISC_INT64 x;
            load(x);
            v.integer = x;
            break;
        }
        case SQL_FLOAT: {
            float x;
            load(x);
            v.type = Value::Type::Real;
            v.real = x;
            continue;
        }
        case SQL_DOUBLE: {
            double x;
            load(x);
            v.type = Value::Type::Real;
            v.real = x;
            continue;
        }
        case SQL_VARYING: {
            unsigned short len;
            load(len);
            v.type = Value::Type::Text;
            v.text = codec.decode(reinterpret_cast<const char*>(at) + 2, len);
            continue;
        }
        case SQL_TEXT: {
            v.type = Value::Type::Text;
            v.text = codec.decode(reinterpret_cast<const char*>(at), f.length);
            while (v.text.endsWith(QLatin1Char(' ')))
                v.text.chop(1);
            continue;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE x;
            load(x);
            v.type = Value::Type::Date;
            v.setDate(fbDate(x));
            v.setTime(QTime(0, 0));
            continue;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME x;
            load(x);
            v.type = Value::Type::Time;
            v.setDate(QDate(1970, 1, 1));
            v.setTime(fbTime(x));
            continue;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP x;
            load(x);
            v.type = Value::Type::Timestamp;
            v.setDate(fbDate(x.timestamp_date));
            v.setTime(fbTime(x.timestamp_time));
            continue;
        }
        case SQL_BOOLEAN: {
            v.type = Value::Type::Boolean;
            v.integer = *at ? 1 : 0;
            continue;
        }
        default:
            throw DbError(QStringLiteral("Kolumna %1 ma typ, którego program nie czyta.")
                              .arg(QString::fromUtf8(f.name.c_str())));
        }
        v.scale = qint8(f.scale);
        v.type = f.scale == 0 ? Value::Type::Integer : Value::Type::Scaled;
    }
}

} // namespace qm::db
