<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>VtfsUtility</name>
    <message>
        <location filename="../../../fs/base/VtfsUtility.cpp" line="71"/>
        <source>Copying files on the server to a destination of &apos;%1&apos; at local could not be performed.</source>
        <translation>サーバー上のファイルをローカルの保存先 &apos;%1&apos; へコピーできませんでした。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsUtility.cpp" line="79"/>
        <source>Listing files on a %1 of &apos;%2&apos; could not be performed.</source>
        <translation>%1 &apos;%2&apos; のファイル一覧を取得できませんでした。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsUtility.cpp" line="80"/>
        <location filename="../../../fs/base/VtfsUtility.cpp" line="87"/>
        <source>Folder</source>
        <translation>フォルダー</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsUtility.cpp" line="82"/>
        <source>Getting a file information of &apos;%1&apos; could not be performed.</source>
        <translation>&apos;%1&apos; のファイル情報を取得できませんでした。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsUtility.cpp" line="87"/>
        <source>Getting the working %1 could not be performed.</source>
        <translation>作業%1を取得できませんでした。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsUtility.cpp" line="92"/>
        <source>Please go back home from the command menu.</source>
        <translation>コマンドメニューからホームに戻ってください。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="29"/>
        <source>A file was not found.</source>
        <translation>ファイルが見つかりませんでした。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="30"/>
        <source>The file might be removed or moved by another operation or another process. Please confirm it and try something again as you need.</source>
        <translation>ファイルが別の操作または別のプロセスによって削除または移動された可能性があります。確認のうえ、必要に応じて操作をやり直してください。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="32"/>
        <source>Permission to access a file was denied.</source>
        <translation>ファイルへのアクセスが拒否されました。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="33"/>
        <source>Access rights for the file might be insufficient. Please check the rights to access it.</source>
        <translation>ファイルへのアクセス権が不足している可能性があります。アクセス権を確認してください。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="35"/>
        <source>Unexpected checksums detected</source>
        <translation>想定外のチェックサムが検出されました</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="36"/>
        <source>An error occurred during writing a file.</source>
        <translation>ファイルの書き込み中にエラーが発生しました。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="37"/>
        <source>An error occurred during reading a file.</source>
        <translation>ファイルの読み込み中にエラーが発生しました。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="38"/>
        <source>Session was timed out due to idling of user operation.</source>
        <translation>操作が行われなかったため、セッションがタイムアウトしました。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="39"/>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="54"/>
        <source>If you continue to operate something, please connect to the server again.</source>
        <translation>操作を続ける場合は、サーバーに再接続してください。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="41"/>
        <source>Operation terminated unexpectedly.</source>
        <translation>操作が予期せず終了しました。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="42"/>
        <source>Operation was terminated by user.</source>
        <translation>操作はユーザーによって中止されました。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="43"/>
        <source>Session was aborted.</source>
        <translation>セッションが中断されました。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="44"/>
        <source>Server is busy.</source>
        <translation>サーバーが混雑しています。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="47"/>
        <source>Connecting was failed.</source>
        <translation>接続に失敗しました。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="48"/>
        <source>A server FQDN or IP address might be wrong or a network to the server might be unreachable in temporary failure or due to other reasons (e.g. firewall, etc).</source>
        <translation>サーバーの FQDN または IP アドレスが誤っているか、一時的な障害やその他の理由 (ファイアウォールなど) によりサーバーへのネットワークに到達できない可能性があります。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="49"/>
        <source>Please confirm they are available and try again.</source>
        <translation>利用可能であることを確認して、もう一度お試しください。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="51"/>
        <source>The server&apos;s protocol version is incompatible.</source>
        <translation>サーバーのプロトコルバージョンに互換性がありません。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="52"/>
        <source>Connection is unavailable.</source>
        <translation>接続が利用できません。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="53"/>
        <source>The connection to the server was disconnected due to temporary transport failure, network errors or other reasons.</source>
        <translation>一時的な通信障害、ネットワークエラー、またはその他の理由により、サーバーとの接続が切断されました。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="56"/>
        <source>A protocol error occurred.</source>
        <translation>プロトコルエラーが発生しました。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="57"/>
        <source>A internal error occurred.</source>
        <translation>内部エラーが発生しました。</translation>
    </message>
    <message>
        <location filename="../../../fs/base/VtfsReasonCode.cpp" line="58"/>
        <source>An unknown error occurred.</source>
        <translation>不明なエラーが発生しました。</translation>
    </message>
</context>
</TS>
