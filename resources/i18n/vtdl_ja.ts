<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>QObject</name>
    <message>
        <location filename="../../fs/base/VtfsZrpSessionConfiguration.cpp" line="+219"/>
        <source>Key loading failed</source>
        <translation>鍵の読み込みに失敗しました</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Loading the private key for the site configuration was failed.</source>
        <translation>サイト設定の秘密鍵を読み込めませんでした。</translation>
    </message>
</context>
<context>
    <name>VtdlCloseOperation</name>
    <message>
        <location filename="../../seqop/VtdlCloseOperation.cpp" line="+20"/>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
</context>
<context>
    <name>VtdlDetailProgressWidget</name>
    <message>
        <location filename="../../progress/VtdlDetailProgressWidget.cpp" line="+33"/>
        <source>Waiting ...</source>
        <translation>待機中 ...</translation>
    </message>
    <message>
        <location line="+88"/>
        <source> [Listing ...] </source>
        <translation> [一覧取得中 ...] </translation>
    </message>
</context>
<context>
    <name>VtdlDirectoryProgressDialog</name>
    <message>
        <location filename="../../progress/VtdlDirectoryProgressDialog.cpp" line="+24"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Total</source>
        <translation>合計</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Source Directory:</source>
        <translation>転送元ディレクトリ:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Current file:</source>
        <translation>現在のファイル:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Number of bytes:</source>
        <translation>バイト数:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Number of files:</source>
        <translation>ファイル数:</translation>
    </message>
    <message>
        <location line="+56"/>
        <source>Detail of transfer on %1</source>
        <translation>%1 の転送の詳細</translation>
    </message>
    <message>
        <location line="+54"/>
        <source> [Counting total size ...]</source>
        <translation> [合計サイズを計算中 ...]</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 files</source>
        <translation>%1 ファイル</translation>
    </message>
    <message>
        <location line="+2"/>
        <source> [Listing files ...]</source>
        <translation> [ファイル一覧を取得中 ...]</translation>
    </message>
</context>
<context>
    <name>VtdlDownloadEntry</name>
    <message>
        <location filename="../../progress/VtdlDownloadEntry.cpp" line="+291"/>
        <location line="+5"/>
        <source>Completed</source>
        <translation>完了</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>In process ...</source>
        <translation>処理中 ...</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Waiting ...</source>
        <translation>待機中 ...</translation>
    </message>
</context>
<context>
    <name>VtdlDownloadEntryModel</name>
    <message>
        <location filename="../../progress/VtdlDownloadEntryModel.cpp" line="+96"/>
        <source> [Listing ...] </source>
        <translation> [一覧取得中 ...] </translation>
    </message>
    <message>
        <location line="+24"/>
        <source>File/Directory</source>
        <translation>ファイル/ディレクトリ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Progress</source>
        <translation>進捗</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>File in processing</source>
        <translation>処理中のファイル</translation>
    </message>
</context>
<context>
    <name>VtdlDownloadOperation</name>
    <message>
        <location filename="../../seqop/VtdlDownloadOperation.cpp" line="+35"/>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
</context>
<context>
    <name>VtdlFileProgress</name>
    <message>
        <location filename="../../progress/VtdlFileProgress.cpp" line="+88"/>
        <location line="+23"/>
        <source>Completed</source>
        <translation>完了</translation>
    </message>
    <message>
        <location line="-19"/>
        <source>Failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Waiting ...</source>
        <translation>待機中 ...</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>In process ...</source>
        <translation>処理中 ...</translation>
    </message>
</context>
<context>
    <name>VtdlFileProgressModel</name>
    <message>
        <location filename="../../progress/VtdlFileProgressModel.cpp" line="+88"/>
        <source>Progress</source>
        <translation>進捗</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Path</source>
        <translation>パス</translation>
    </message>
</context>
<context>
    <name>VtdlListOperation</name>
    <message>
        <location filename="../../seqop/VtdlListOperation.cpp" line="+47"/>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
</context>
<context>
    <name>VtdlModifySpeedLimitOpeartion</name>
    <message>
        <location filename="../../seqop/VtdlModifySpeedLimitOpeartion.cpp" line="+24"/>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
    <message>
        <location filename="../../seqop/VtdlModifySpeedLimitOpeartion.h" line="+33"/>
        <source>Change Speed Limit</source>
        <translation>速度制限の変更</translation>
    </message>
</context>
<context>
    <name>VtdlOpenOperation</name>
    <message>
        <location filename="../../seqop/VtdlOpenOperation.cpp" line="+41"/>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
</context>
<context>
    <name>VtfsUtility</name>
    <message>
        <location filename="../../fs/base/VtfsReasonCode.cpp" line="+29"/>
        <source>A file was not found.</source>
        <translation>ファイルが見つかりませんでした。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The file might be removed or moved by another operation or another process. Please confirm it and try something again as you need.</source>
        <translation>ファイルが別の操作または別のプロセスによって削除または移動された可能性があります。確認のうえ、必要に応じて操作をやり直してください。</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Permission to access a file was denied.</source>
        <translation>ファイルへのアクセスが拒否されました。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Access rights for the file might be insufficient. Please check the rights to access it.</source>
        <translation>ファイルへのアクセス権が不足している可能性があります。アクセス権を確認してください。</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Unexpected checksums detected</source>
        <translation>想定外のチェックサムが検出されました</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>An error occurred during writing a file.</source>
        <translation>ファイルの書き込み中にエラーが発生しました。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>An error occurred during reading a file.</source>
        <translation>ファイルの読み込み中にエラーが発生しました。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Session was timed out due to idling of user operation.</source>
        <translation>操作が行われなかったため、セッションがタイムアウトしました。</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+15"/>
        <source>If you continue to operate something, please connect to the server again.</source>
        <translation>操作を続ける場合は、サーバーに再接続してください。</translation>
    </message>
    <message>
        <location line="-13"/>
        <source>Operation terminated unexpectedly.</source>
        <translation>操作が予期せず終了しました。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operation was terminated by user.</source>
        <translation>操作はユーザーによって中止されました。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Session was aborted.</source>
        <translation>セッションが中断されました。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Server is busy.</source>
        <translation>サーバーが混雑しています。</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Connecting was failed.</source>
        <translation>接続に失敗しました。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>A server FQDN or IP address might be wrong or a network to the server might be unreachable in temporary failure or due to other reasons (e.g. firewall, etc).</source>
        <translation>サーバーの FQDN または IP アドレスが誤っているか、一時的な障害やその他の理由 (ファイアウォールなど) によりサーバーへのネットワークに到達できない可能性があります。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Please confirm they are available and try again.</source>
        <translation>利用可能であることを確認して、もう一度お試しください。</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>The server&apos;s protocol version is incompatible.</source>
        <translation>サーバーのプロトコルバージョンに互換性がありません。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Connection is unavailable.</source>
        <translation>接続が利用できません。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>The connection to the server was disconnected due to temporary transport failure, network errors or other reasons.</source>
        <translation>一時的な通信障害、ネットワークエラー、またはその他の理由により、サーバーとの接続が切断されました。</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>A protocol error occurred.</source>
        <translation>プロトコルエラーが発生しました。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>A internal error occurred.</source>
        <translation>内部エラーが発生しました。</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>An unknown error occurred.</source>
        <translation>不明なエラーが発生しました。</translation>
    </message>
    <message>
        <location filename="../../fs/base/VtfsUtility.cpp" line="+71"/>
        <source>Copying files on the server to a destination of &apos;%1&apos; at local could not be performed.</source>
        <translation>サーバー上のファイルをローカルの保存先 &apos;%1&apos; へコピーできませんでした。</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Listing files on a %1 of &apos;%2&apos; could not be performed.</source>
        <translation>%1 &apos;%2&apos; のファイル一覧を取得できませんでした。</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+7"/>
        <source>Folder</source>
        <translation>フォルダー</translation>
    </message>
    <message>
        <location line="-5"/>
        <source>Getting a file information of &apos;%1&apos; could not be performed.</source>
        <translation>&apos;%1&apos; のファイル情報を取得できませんでした。</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Getting the working %1 could not be performed.</source>
        <translation>作業%1を取得できませんでした。</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Please go back home from the command menu.</source>
        <translation>コマンドメニューからホームに戻ってください。</translation>
    </message>
</context>
</TS>
