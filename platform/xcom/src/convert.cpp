// VariantChangeType: conversions between variant types with the forms runtime's rules (the
// texts, rounding and ranges of platform/vbrt).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "internal.h"
#include "vbrt.h"
#include "xcom/automation.h"
#include "xcom/com.h"
#include "xcom/dispatch.h"

using xcom::internal::IsValidVariantType;

namespace {

// The DATE range: 1 January 100 to 31 December 9999 23:59:59.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958465.99999999;
// Largest whole amount whose scaled form (times 10000) still fits in 64 bits: 922337203685477
// scales to 9223372036854770000, and one more would overflow.
constexpr std::int64_t kMaxCurrencyUnits = std::numeric_limits<std::int64_t>::max() / 10000;

// Used by Convert's handler for errors thrown by vbrt conversions: an overflow keeps its meaning,
// and every other runtime error number is reported as a type mismatch.
HRESULT FromRuntimeError(const vbrt::RuntimeError& e) {
  return e.number() == vbrt::ErrOverflow ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
}

// A numeric value in one of three exact forms.
struct Number {
  // form picks the field that holds the value: Integer and Currency use i, Real uses d.
  enum Form { Integer, Real, Currency } form = Integer;
  std::int64_t i = 0;  // Integer; Currency: the scaled value
  double d = 0;        // Real
};

// Fills n from an empty, numeric, Boolean or date source and returns false for any other type.
// Integer cases set only i, so n must arrive with its default Integer form. True becomes -1, and a
// date becomes its day count as a Real.
bool NumberOf(const VARIANT& v, Number* n) {
  switch (v.vt) {
    case VT_EMPTY: n->i = 0; return true;
    case VT_I1: n->i = v.cVal; return true;
    case VT_UI1: n->i = v.bVal; return true;
    case VT_I2: n->i = v.iVal; return true;
    case VT_UI2: n->i = v.uiVal; return true;
    case VT_I4: n->i = v.lVal; return true;
    case VT_UI4: n->i = v.ulVal; return true;
    case VT_INT: n->i = v.intVal; return true;
    case VT_UINT: n->i = v.uintVal; return true;
    case VT_I8: n->i = v.llVal; return true;
    case VT_BOOL: n->i = v.boolVal ? -1 : 0; return true;
    case VT_R4: n->form = Number::Real; n->d = v.fltVal; return true;
    case VT_R8: n->form = Number::Real; n->d = v.dblVal; return true;
    case VT_DATE: n->form = Number::Real; n->d = v.date; return true;
    case VT_CY: n->form = Number::Currency; n->i = v.cyVal.int64; return true;
    default: return false;
  }
}

// Currency goes through the runtime's conversion of the scaled value, so scaled 1457664 gives
// 145.7664.
double ToDouble(const Number& n) {
  switch (n.form) {
    case Number::Integer: return static_cast<double>(n.i);
    case Number::Real: return n.d;
    case Number::Currency: return vbrt::CurrencyToDouble(vbrt::Currency::FromScaled(n.i));
  }
  return 0;
}

// Half to even: the runtime's rule for integer conversions.
std::int64_t RoundCurrencyUnits(std::int64_t scaled) {
  // Division truncates toward zero, so r has the sign of scaled: 35000 gives q 3, r 5000, and odd
  // q rounds up to 4; -35000 gives q -3, r -5000, and rounds down to -4; 25000 stays at 2.
  std::int64_t q = scaled / 10000, r = scaled % 10000;
  if (r > 5000 || (r == 5000 && (q & 1))) ++q;
  if (r < -5000 || (r == -5000 && (q & 1))) --q;
  return q;
}

// The number as an integer in [lo, hi], rounded half to even.
HRESULT ToInteger(const Number& n, std::int64_t lo, std::int64_t hi, std::int64_t* out) {
  // Integer values are only range-checked below; Currency rounds its scaled value; Real rounds and
  // is checked as a double before the cast, so the cast never sees an out-of-range value.
  std::int64_t v;
  if (n.form == Number::Integer) {
    v = n.i;
  } else if (n.form == Number::Currency) {
    v = RoundCurrencyUnits(n.i);
  } else {
    // NaN and infinities have no integer form and are reported as overflow.
    if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
    double r = std::nearbyint(n.d);  // the default rounding mode: to nearest, ties to even
    // hi + 1 as a double is exact for every range here (2^63 for the 64-bit one, where hi itself
    // is not), so a whole r below it fits.
    if (r < static_cast<double>(lo) || r >= static_cast<double>(hi) + 1.0) return DISP_E_OVERFLOW;
    v = static_cast<std::int64_t>(r);
  }
  // Catches integers and rounded currency outside the target, such as 70000 for 16 bits or -1 for
  // an unsigned type.
  if (v < lo || v > hi) return DISP_E_OVERFLOW;
  *out = v;
  return S_OK;
}

// out->vt is set before converting, so a failure leaves a typed but ownerless value that the
// caller clears. VT_INT and VT_UINT use the same ranges and fields as the 32-bit types.
HRESULT NumberToVariant(const Number& n, VARTYPE vt, VARIANT* out) {
  std::int64_t i = 0;
  HRESULT hr = S_OK;
  out->vt = vt;
  switch (vt) {
    case VT_I1: hr = ToInteger(n, INT8_MIN, INT8_MAX, &i); out->cVal = static_cast<CHAR>(i); break;
    case VT_UI1: hr = ToInteger(n, 0, UINT8_MAX, &i); out->bVal = static_cast<BYTE>(i); break;
    case VT_I2: hr = ToInteger(n, INT16_MIN, INT16_MAX, &i); out->iVal = static_cast<SHORT>(i); break;
    case VT_UI2: hr = ToInteger(n, 0, UINT16_MAX, &i); out->uiVal = static_cast<USHORT>(i); break;
    case VT_I4:
    case VT_INT: hr = ToInteger(n, INT32_MIN, INT32_MAX, &i); out->lVal = static_cast<LONG>(i); break;
    case VT_UI4:
    case VT_UINT: hr = ToInteger(n, 0, UINT32_MAX, &i); out->ulVal = static_cast<ULONG>(i); break;
    case VT_I8: hr = ToInteger(n, INT64_MIN, INT64_MAX, &out->llVal); break;
    case VT_BOOL:
      // Any nonzero value is True without rounding, so 0.25 gives True.
      out->boolVal = (n.form == Number::Real ? n.d != 0 : n.i != 0) ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_R4: {
      double d = ToDouble(n);
      // Only finite values beyond float's range are refused (1e300 overflows); infinities and NaN
      // are narrowed as they are.
      if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
      out->fltVal = static_cast<float>(d);
      break;
    }
    case VT_R8: out->dblVal = ToDouble(n); break;
    case VT_DATE: {
      double d = ToDouble(n);
      // Written negated so that NaN, which fails both comparisons, is refused along with 3e6 and
      // other values outside the DATE range.
      if (!(d >= kMinDate && d <= kMaxDate)) return DISP_E_OVERFLOW;
      out->date = d;
      break;
    }
    case VT_CY:
      if (n.form == Number::Currency) {
        out->cyVal.int64 = n.i;
      } else if (n.form == Number::Integer) {
        // Checked before multiplying so the scaling cannot overflow; 3 becomes 30000.
        if (n.i > kMaxCurrencyUnits || n.i < -kMaxCurrencyUnits) return DISP_E_OVERFLOW;
        out->cyVal.int64 = n.i * 10000;
      } else {
        out->cyVal.int64 = vbrt::CCur(n.d).scaled;
      }
      break;
    default: return DISP_E_TYPEMISMATCH;
  }
  return hr;
}

// The runtime's text of a number, date, currency or Boolean.
HRESULT TextOf(const VARIANT& v, USHORT flags, std::u16string* text) {
  switch (v.vt) {
    case VT_EMPTY: text->clear(); return S_OK;
    case VT_R4: *text = vbrt::CStr(v.fltVal); return S_OK;
    case VT_R8: *text = vbrt::CStr(v.dblVal); return S_OK;
    case VT_DATE: *text = vbrt::DateToText(v.date); return S_OK;
    case VT_CY: *text = vbrt::CStr(vbrt::Currency::FromScaled(v.cyVal.int64)); return S_OK;
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) {
        *text = v.boolVal ? u"True" : u"False";
      } else {
        *text = v.boolVal ? u"-1" : u"0";
      }
      return S_OK;
    default: {
      Number n;
      if (!NumberOf(v, &n)) return DISP_E_TYPEMISMATCH;
      *text = vbrt::CStr(n.i);
      return S_OK;
    }
  }
}

// Boolean, date and currency targets have their own parsers. Every other target parses the text as
// a double and then follows the numeric rules, so "12" becomes 12.0 and then I4 12, with the same
// rounding and range checks as a real source.
HRESULT FromText(std::u16string_view text, VARTYPE vt, VARIANT* out) {
  switch (vt) {
    case VT_BOOL: {
      std::optional<bool> b = vbrt::ParseBoolean(text);
      if (!b) return DISP_E_TYPEMISMATCH;
      out->vt = VT_BOOL;
      out->boolVal = *b ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    case VT_DATE: {
      std::optional<DATE> d = vbrt::ParseDate(text);
      if (!d) return DISP_E_TYPEMISMATCH;
      out->vt = VT_DATE;
      out->date = *d;
      return S_OK;
    }
    case VT_CY:
      out->vt = VT_CY;
      out->cyVal.int64 = vbrt::CCur(text).scaled;
      return S_OK;
    default: {
      std::optional<double> d = vbrt::ParseNumber(text);
      if (!d) return DISP_E_TYPEMISMATCH;
      Number n;
      n.form = Number::Real;
      n.d = *d;
      return NumberToVariant(n, vt, out);
    }
  }
}

// VT_VARIANT and by-reference types are not listed, so they are refused with DISP_E_BADVARTYPE.
// Arrays pass only through the same-array case in VariantChangeTypeEx.
bool IsTargetType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4:
    case VT_UI4: case VT_INT: case VT_UINT: case VT_I8: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BSTR: case VT_BOOL: case VT_ERROR: case VT_DISPATCH: case VT_UNKNOWN:
      return true;
    default:
      return false;
  }
}

// Declared ahead because ValueOfObject calls back into Convert.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out, int depth);

// An object's value: its dispatch member 0 read as a property.
HRESULT ValueOfObject(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out, int depth) {
  // Only the outermost call may read a value property, so an object whose value is another object
  // is not unwrapped again.
  if ((flags & VARIANT_NOVALUEPROP) || depth > 0) return DISP_E_TYPEMISMATCH;
  if (!src.punkVal) return DISP_E_TYPEMISMATCH;
  xcom::ComPtr<IDispatch> disp;
  if (src.vt == VT_DISPATCH) {
    disp = xcom::ComPtr<IDispatch>(src.pdispVal);
  } else if (FAILED(src.punkVal->QueryInterface(IID_IDispatch, disp.ReleaseAndGetAddressOfVoid()))) {
    return DISP_E_TYPEMISMATCH;
  }
  xcom::Variant value;
  HRESULT hr = xcom::CallDispatch(disp.Get(), DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &value);
  // A missing member or a wrong argument count means the object has no value property to read;
  // other failures pass through unchanged.
  if (FAILED(hr)) return (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT) ? DISP_E_TYPEMISMATCH : hr;
  if (value.vt == vt) {
    *out = value.Detach();
    return S_OK;
  }
  return Convert(value, flags, vt, out, depth + 1);
}

// out becomes a typed null pointer first, so an empty source or a null interface succeeds with
// null. A VT_UNKNOWN target shares the same pointer with an added reference, while VT_DISPATCH
// asks for the dispatch interface.
HRESULT ToInterface(const VARIANT& src, VARTYPE vt, VARIANT* out) {
  out->vt = vt;
  out->punkVal = nullptr;
  if (src.vt == VT_EMPTY) return S_OK;
  if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  if (!src.punkVal) return S_OK;
  if (vt == VT_UNKNOWN) {
    src.punkVal->AddRef();
    out->punkVal = src.punkVal;
    return S_OK;
  }
  void* p = nullptr;
  if (FAILED(src.punkVal->QueryInterface(IID_IDispatch, &p))) return DISP_E_TYPEMISMATCH;
  out->pdispVal = static_cast<IDispatch*>(p);
  return S_OK;
}

// src is not by reference and not of type vt; *out is empty and receives the value.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out, int depth) {
  // A VT_EMPTY target leaves *out as the caller initialised it.
  if (vt == VT_EMPTY) return S_OK;
  if (vt == VT_NULL) {
    if (src.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out->vt = VT_NULL;
    return S_OK;
  }
  // Interface targets are handled before object sources, so an object converted to an object is
  // never read through its value property.
  if (vt == VT_DISPATCH || vt == VT_UNKNOWN) return ToInterface(src, vt, out);
  if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) return ValueOfObject(src, flags, vt, out, depth);
  if ((src.vt & VT_ARRAY) || src.vt == VT_NULL || src.vt == VT_ERROR || vt == VT_ERROR) return DISP_E_TYPEMISMATCH;
  // Catches allocation failures from the text buffers as well as runtime errors from the vbrt
  // conversions.
  try {
    if (vt == VT_BSTR) {
      std::u16string text;
      HRESULT hr = TextOf(src, flags, &text);
      if (FAILED(hr)) return hr;
      BSTR b = xcom::AllocBstr(text);
      if (!b) return E_OUTOFMEMORY;
      out->vt = VT_BSTR;
      out->bstrVal = b;
      return S_OK;
    }
    if (src.vt == VT_BSTR) return FromText(xcom::BstrView(src.bstrVal), vt, out);
    Number n;
    if (!NumberOf(src, &n)) return DISP_E_TYPEMISMATCH;
    return NumberToVariant(n, vt, out);
  } catch (const vbrt::RuntimeError& e) {
    return FromRuntimeError(e);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

// The locale is ignored. An array target is allowed only when it equals the source type without
// its reference bit, so a by-reference array can be read into a plain array of the same type.
HRESULT VariantChangeTypeEx(VARIANT* pvargDest, const VARIANT* pvarSrc, LCID, USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  bool sameArray = (vt & VT_ARRAY) && !(vt & VT_BYREF) && vt == (pvarSrc->vt & ~VT_BYREF);
  if (!sameArray && !IsTargetType(vt)) return DISP_E_BADVARTYPE;

  // Read through a reference first; the source may be the destination.
  xcom::Variant value;
  // Reads through any reference into a local copy before the destination is touched, so dest may
  // equal src and a failure leaves the destination as it was.
  HRESULT hr = VariantCopyInd(&value, pvarSrc);
  if (FAILED(hr)) return hr;
  xcom::Variant result;
  if (value.vt == vt) {
    result = std::move(value);
  } else {
    VARIANT converted;
    VariantInit(&converted);
    hr = Convert(value, wFlags, vt, &converted, 0);
    if (FAILED(hr)) {
      // A failed numeric conversion may already have set converted.vt, so it is cleared before
      // returning.
      VariantClear(&converted);
      return hr;
    }
    // The struct is copied into result, which holds it until Detach hands it to the destination.
    static_cast<VARIANT&>(result) = converted;
  }
  // The destination is cleared only once the new value exists.
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  *pvargDest = result.Detach();
  return S_OK;
}

// Passes the user-default locale, which the Ex form does not use.
HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt) {
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
