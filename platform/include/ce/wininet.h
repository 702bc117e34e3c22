// WinInet: HTTP requests of the device, synchronous or asynchronous with a
// status callback. The subset the system and the player use, with the
// device's names, numbers and error codes.
#pragma once
#include "windef.h"

// Sessions, connections and requests all share this untyped pointer, so the compiler does not
// notice when one is passed in place of another.
typedef LPVOID HINTERNET;
typedef HINTERNET* LPHINTERNET;
typedef WORD INTERNET_PORT;

#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_HTTP_PORT 80

// Access types of InternetOpenW.
#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3

// Services of InternetConnectW.
#define INTERNET_SERVICE_HTTP 3

// Flags of InternetOpenW and HttpOpenRequestW.
#define INTERNET_FLAG_RELOAD 0x80000000
// Given to InternetOpenW, and applies to the handles made below that session. A call may then
// return FALSE with ERROR_IO_PENDING, which is not a failure: the outcome arrives through the
// status callback.
#define INTERNET_FLAG_ASYNC 0x10000000
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000
// The caller then sees the redirect status itself and can read the target with
// HTTP_QUERY_LOCATION.
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000
#define INTERNET_FLAG_PRAGMA_NOCACHE 0x00000100

// Statuses passed to the status callback.
#define INTERNET_STATUS_RESPONSE_RECEIVED 41
#define INTERNET_STATUS_HANDLE_CREATED 60
// Ends one asynchronous operation, not the whole exchange: sending the request and a later pending
// read each report their own completion.
#define INTERNET_STATUS_REQUEST_COMPLETE 100

typedef struct {
    // Pointer-sized because it can carry a handle; storing it in a DWORD would cut off the upper
    // half on a 64-bit host.
    DWORD_PTR dwResult;  // the handle for HANDLE_CREATED, TRUE/FALSE for REQUEST_COMPLETE
    DWORD dwError;       // the error of a failed request
} INTERNET_ASYNC_RESULT, *LPINTERNET_ASYNC_RESULT;

// dwContext is the value the caller gave when it started the work, usually a pointer to its own
// state, which must therefore outlive the last callback. In WinInet a context of zero turns
// callbacks off for that operation.
typedef void(CALLBACK* INTERNET_STATUS_CALLBACK)(HINTERNET hInternet, DWORD_PTR dwContext,
                                                 DWORD dwInternetStatus, LPVOID lpvStatusInformation,
                                                 DWORD dwStatusInformationLength);
typedef INTERNET_STATUS_CALLBACK* LPINTERNET_STATUS_CALLBACK;
// Marks failure of InternetSetStatusCallbackW. NULL cannot do so, because it is the normal result
// when no callback was set before.
#define INTERNET_INVALID_STATUS_CALLBACK ((INTERNET_STATUS_CALLBACK)(-1L))

typedef struct _INTERNET_BUFFERSA {
    DWORD dwStructSize;  // sizeof(INTERNET_BUFFERSA)
    struct _INTERNET_BUFFERSA* Next;
    LPCSTR lpcszHeader;
    DWORD dwHeadersLength;
    DWORD dwHeadersTotal;
    LPVOID lpvBuffer;
    // Being both input and output, it must be set again before every read: if 1000 bytes arrive in
    // a 4096-byte buffer, an unchanged record offers only 1000 bytes of room next time.
    DWORD dwBufferLength;  // in: room in lpvBuffer; out: bytes read
    DWORD dwBufferTotal;
    DWORD dwOffsetLow;
    DWORD dwOffsetHigh;
} INTERNET_BUFFERSA, *LPINTERNET_BUFFERSA;

// Flags of InternetReadFileExA.
#define IRF_ASYNC 0x00000001
#define IRF_SYNC 0x00000004
#define IRF_USE_CONTEXT 0x00000008
// The same bit as IRF_USE_CONTEXT, so the two cannot be told apart in dwFlags.
#define IRF_NO_WAIT 0x00000008

// Information levels of HttpQueryInfoA.
#define HTTP_QUERY_CONTENT_TYPE 1
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_STATUS_TEXT 20
#define HTTP_QUERY_RAW_HEADERS_CRLF 22
#define HTTP_QUERY_LOCATION 33
// Combined with an information level to get a DWORD instead of text: HTTP_QUERY_STATUS_CODE with
// this flag is 0x20000013, and lpBuffer then needs room for 4 bytes.
#define HTTP_QUERY_FLAG_NUMBER 0x20000000

// Errors, with the device's numbers.
#define INTERNET_ERROR_BASE 12000
#define ERROR_INTERNET_OUT_OF_HANDLES 12001
#define ERROR_INTERNET_TIMEOUT 12002
#define ERROR_INTERNET_EXTENDED_ERROR 12003
#define ERROR_INTERNET_INTERNAL_ERROR 12004
#define ERROR_INTERNET_INVALID_URL 12005
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007
#define ERROR_INTERNET_PROTOCOL_NOT_FOUND 12008
#define ERROR_INTERNET_INVALID_OPTION 12009
#define ERROR_INTERNET_BAD_OPTION_LENGTH 12010
#define ERROR_INTERNET_OPTION_NOT_SETTABLE 12011
#define ERROR_INTERNET_SHUTDOWN 12012
#define ERROR_INTERNET_INCORRECT_USER_NAME 12013
#define ERROR_INTERNET_INCORRECT_PASSWORD 12014
#define ERROR_INTERNET_LOGIN_FAILURE 12015
#define ERROR_INTERNET_INVALID_OPERATION 12016
#define ERROR_INTERNET_OPERATION_CANCELLED 12017
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019
#define ERROR_INTERNET_NOT_PROXY_REQUEST 12020
#define ERROR_INTERNET_REGISTRY_VALUE_NOT_FOUND 12021
#define ERROR_INTERNET_BAD_REGISTRY_PARAMETER 12022
#define ERROR_INTERNET_NO_DIRECT_ACCESS 12023
#define ERROR_INTERNET_NO_CONTEXT 12024
#define ERROR_INTERNET_NO_CALLBACK 12025
#define ERROR_INTERNET_REQUEST_PENDING 12026
#define ERROR_INTERNET_INCORRECT_FORMAT 12027
#define ERROR_INTERNET_ITEM_NOT_FOUND 12028
#define ERROR_INTERNET_CANNOT_CONNECT 12029
#define ERROR_INTERNET_CONNECTION_ABORTED 12030
#define ERROR_INTERNET_CONNECTION_RESET 12031
#define ERROR_INTERNET_FORCE_RETRY 12032
#define ERROR_INTERNET_INVALID_PROXY_REQUEST 12033
#define ERROR_INTERNET_NEED_UI 12034
// The numbers skip 12035 here. They are fixed by the API, so do not renumber them to close the
// gap.
#define ERROR_INTERNET_HANDLE_EXISTS 12036
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038
#define ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR 12039
#define ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR 12040
#define ERROR_INTERNET_MIXED_SECURITY 12041
#define ERROR_INTERNET_CHG_POST_IS_NON_SECURE 12042
#define ERROR_INTERNET_POST_IS_NON_SECURE 12043
#define ERROR_HTTP_HEADER_NOT_FOUND 12150
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152

extern "C" {

CE_EXPORT HINTERNET WINAPI InternetOpenW(LPCWSTR lpszAgent, DWORD dwAccessType, LPCWSTR lpszProxy,
                                         LPCWSTR lpszProxyBypass, DWORD dwFlags);
// Returns the previous callback. Set it before InternetConnectW, since handles inherit the
// callback of their parent when they are created.
CE_EXPORT INTERNET_STATUS_CALLBACK WINAPI InternetSetStatusCallbackW(HINTERNET hInternet,
                                                                     INTERNET_STATUS_CALLBACK lpfnInternetCallback);
CE_EXPORT HINTERNET WINAPI InternetConnectW(HINTERNET hInternet, LPCWSTR lpszServerName,
                                            INTERNET_PORT nServerPort, LPCWSTR lpszUserName,
                                            LPCWSTR lpszPassword, DWORD dwService, DWORD dwFlags,
                                            DWORD_PTR dwContext);
// lplpszAcceptTypes is an array of texts that ends with a NULL pointer. The request is only
// prepared here; HttpSendRequestW sends it.
CE_EXPORT HINTERNET WINAPI HttpOpenRequestW(HINTERNET hConnect, LPCWSTR lpszVerb, LPCWSTR lpszObjectName,
                                            LPCWSTR lpszVersion, LPCWSTR lpszReferrer,
                                            LPCWSTR* lplpszAcceptTypes, DWORD dwFlags, DWORD_PTR dwContext);
// dwHeadersLength counts characters while dwOptionalLength counts bytes. In asynchronous use the
// body at lpOptional must stay valid until the request completes, not just until this call
// returns.
CE_EXPORT BOOL WINAPI HttpSendRequestW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                                       LPVOID lpOptional, DWORD dwOptionalLength);
// Success with dwBufferLength at zero marks the end of the body. While a read is pending, both the
// record and its buffer have to stay alive.
CE_EXPORT BOOL WINAPI InternetReadFileExA(HINTERNET hFile, LPINTERNET_BUFFERSA lpBuffersOut, DWORD dwFlags,
                                          DWORD_PTR dwContext);
// lpdwBufferLength holds the buffer's size in bytes on entry and the length of the result on
// return. If the buffer is too small, the call fails and leaves the needed size there for a second
// try.
CE_EXPORT BOOL WINAPI HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer,
                                     LPDWORD lpdwBufferLength, LPDWORD lpdwIndex);
// Used for all three handle kinds. Close a request before the connection and session it was made
// from.
CE_EXPORT BOOL WINAPI InternetCloseHandle(HINTERNET hInternet);

}  // extern "C"
