// The item information array between the control's VARIANT and the program's QVariantList.
#include "iteminfovariant.h"

#include <QVariantList>

#include "appstate.h"

namespace app {

namespace {

// Converts one array element to a QVariant: empty and null become a null QVariant, integers become
// int, a date stays the double it is stored as, currency becomes its raw 64-bit field with no
// scaling, and a string goes through FromBstr.
QVariant Scalar(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return QVariant();
    case VT_I2:
      return QVariant(int(v.iVal));
    case VT_I4:
      return QVariant(int(v.lVal));
    case VT_R8:
    case VT_DATE:
      return QVariant(v.dblVal);
    case VT_R4:
      return QVariant(double(v.fltVal));
    case VT_CY:
      return QVariant(qlonglong(v.cyVal.int64));
    case VT_BOOL:
      return QVariant(v.boolVal != VARIANT_FALSE);
    case VT_BSTR:
      return QVariant(FromBstr(v.bstrVal));
    default:
      break;
  }
  // Any other type is converted to text; if that conversion fails, the element becomes a null
  // QVariant.
  xcom::Variant converted;
  if (SUCCEEDED(VariantChangeType(&converted, &v, 0, VT_BSTR))) return QVariant(FromBstr(converted.bstrVal));
  return QVariant();
}

}  // namespace

// Copies the UTF-16 units of the view into a QString, using the view's length.
QString FromBstr(BSTR text) {
  std::u16string_view view = xcom::BstrView(text);
  return QString(reinterpret_cast<const QChar*>(view.data()), qsizetype(view.size()));
}

xcom::Bstr ToBstr(const QString& text) {
  return xcom::Bstr(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

QVariant FromControlVariant(const VARIANT& value) {
  const VARIANT* v = &value;
  // Unwraps one level of a by-reference VARIANT; a null pointer leaves the outer value in place.
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  // A value that is not a one-dimensional VARIANT array becomes a single scalar, not a list.
  if (v->vt != (VT_ARRAY | VT_VARIANT)) return Scalar(*v);
  SAFEARRAY* array = v->parray;
  LONG lower = 0, upper = -1;
  // Only the first dimension's bounds are read.
  if (!array || FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) {
    return QVariant();
  }
  QVariantList list;
  for (LONG i = lower; i <= upper; ++i) {
    xcom::Variant element;
    // One unreadable element discards the whole array, giving a null QVariant.
    if (FAILED(SafeArrayGetElement(array, &i, &element))) return QVariant();
    list.append(Scalar(element));
  }
  while (list.size() < kItemInfoCount) list.append(QVariant());
  // The list is padded with nulls to kItemInfoCount, so IsItemInfo accepts even a short array; a
  // longer array keeps all its entries.
  return list;
}

xcom::Variant ToControlVariant(const QVariant& itemInfo) {
  // Anything IsItemInfo rejects gives an empty Variant.
  if (!IsItemInfo(itemInfo)) return xcom::Variant();
  const QVariantList list = itemInfo.toList();
  // Always exactly kItemInfoCount zero-based slots; entries past that are dropped.
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, kItemInfoCount);
  if (!array) return xcom::Variant();
  for (LONG i = 0; i < kItemInfoCount; ++i) {
    const QVariant& q = list.value(i);
    xcom::Variant element;
    switch (i) {
      case kInfoSize:
      case kInfoFreeSpace:
        // Sizes go back as currency built from the 64-bit count, so Scalar's raw VT_CY read
        // returns the same number.
        element = xcom::Variant::Currency(q.toLongLong());
        break;
      case kInfoTimeA:
      case kInfoTimeB:
        element = xcom::Variant::Date(q.toDouble());
        break;
      case kInfoSerial:
        element = xcom::Variant::R8(q.toDouble());
        break;
      default: {
        const QString text = q.toString();
        element = xcom::Variant::String(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
      }
    }
    SafeArrayPutElement(array, &i, &element);
  }
  // The array is handed to the returned Variant.
  return xcom::Variant::Adopt(VT_ARRAY | VT_VARIANT, array);
}

bool IsItemInfo(const QVariant& value) {
  // Needs a real QVariantList, not something convertible to one, with at least kItemInfoCount
  // entries.
  return value.typeId() == QMetaType::QVariantList && value.toList().size() >= kItemInfoCount;
}

QString ItemInfoText(const QVariant& itemInfo, int index) {
  return IsItemInfo(itemInfo) ? itemInfo.toList().value(index).toString() : QString();
}

double ItemInfoNumber(const QVariant& itemInfo, int index) {
  return IsItemInfo(itemInfo) ? itemInfo.toList().value(index).toDouble() : 0.0;
}

qlonglong ItemInfoBytes(const QVariant& itemInfo, int index) {
  return IsItemInfo(itemInfo) ? itemInfo.toList().value(index).toLongLong() : 0;
}

// Rounds to the nearest kilobyte, half up by magnitude with the sign restored: 1535 gives
// (1535+512)/1024 = 1, 1536 gives 2, -1536 gives -2. The magnitude is taken in unsigned
// arithmetic, so the most negative value does not overflow on negation.
qlonglong RoundedKilobytes(qlonglong bytes) {
  const bool negative = bytes < 0;
  const quint64 magnitude = negative ? 0 - static_cast<quint64>(bytes) : static_cast<quint64>(bytes);
  const auto kb = static_cast<qlonglong>((magnitude + 512) / 1024);
  return negative ? -kb : kb;
}

}  // namespace app
