#include "platform/crash/ExceptionInfo.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "platform/sysutils/Exception.h"

namespace crash {

QString DemangledTypeName(const char* mangled) {
  if (!mangled) return QStringLiteral("?");
  int status = 0;
  char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  QString out = QString::fromLatin1(status == 0 && name ? name : mangled);
  std::free(name);
  return out;
}

TExceptionInfo DescribeException(const std::exception_ptr& error) {
  TExceptionInfo info;
  if (!error) {
    info.className = QStringLiteral("?");
    return info;
  }
  const void* object = nullptr;
  const std::type_info* type = nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const sysutils::EDBEditError& e) {
    info.className = e.ClassName();
    info.message = e.Message();
    info.isEditError = true;
    object = dynamic_cast<const void*>(&e);
    type = &typeid(e);
  } catch (const sysutils::Exception& e) {
    info.className = e.ClassName();
    info.message = e.Message();
    object = dynamic_cast<const void*>(&e);
    type = &typeid(e);
  } catch (const std::exception& e) {
    info.className = DemangledTypeName(typeid(e).name());
    info.message = QString::fromUtf8(e.what());
    object = dynamic_cast<const void*>(&e);
    type = &typeid(e);
  } catch (...) {
    type = abi::__cxa_current_exception_type();
    info.className = DemangledTypeName(type ? type->name() : nullptr);
    info.message = QStringLiteral("(exceção sem mensagem)");
  }
  TThrowSite site = FindThrowSite(object, type);
  info.throwStack = std::move(site.stack);
  info.hasThrowRegisters = site.hasRegisters;
  std::memcpy(info.throwRegisters, site.registers, sizeof info.throwRegisters);
  return info;
}

}  // namespace crash
