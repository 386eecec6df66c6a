<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>VtdlDownloader</name>
    <message>
        <source>VtdlDownloader</source>
        <translation>VtdlDownloader</translation>
    </message>
    <message>
        <source> [Listing ...]</source>
        <translation> [一覧を取得中 ...]</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>バージョン情報...</translation>
    </message>
    <message>
        <source>Application Diagnostic</source>
        <translation>アプリケーション診断</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>変更</translation>
    </message>
    <message>
        <source>Choose a folder to save files</source>
        <translation>ファイルの保存先フォルダーを選択してください</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>Connect Error</source>
        <translation>接続エラー</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>接続中</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Creating connect module failed.</source>
        <translation>接続モジュールの作成に失敗しました。</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>データ</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>切断</translation>
    </message>
    <message>
        <source>Download aborted.</source>
        <translation>ダウンロードを中止しました。</translation>
    </message>
    <message>
        <source>Download completed.</source>
        <translation>ダウンロードが完了しました。</translation>
    </message>
    <message>
        <source>Download items</source>
        <translation>ダウンロード項目</translation>
    </message>
    <message>
        <source>Download speed</source>
        <translation>ダウンロード速度</translation>
    </message>
    <message>
        <source>Elapsed time of the download process.</source>
        <translation>ダウンロードの経過時間です。</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>暗号化</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>ヘルプ</translation>
    </message>
    <message>
        <source>Listing download files ...</source>
        <translation>ダウンロードするファイルの一覧を取得しています ...</translation>
    </message>
    <message>
        <source>Plain connection</source>
        <translation>暗号化されていない接続</translation>
    </message>
    <message>
        <source>Re-start transfer</source>
        <translation>転送を再開</translation>
    </message>
    <message>
        <source>Run auto-resume after %1 seconds.</source>
        <translation>%1 秒後に自動的に再開します。</translation>
    </message>
    <message>
        <source>Safely encrypted connection</source>
        <translation>安全に暗号化された接続</translation>
    </message>
    <message>
        <source>Saving to : </source>
        <translation>保存先 : </translation>
    </message>
    <message>
        <source>Session layer security by ZRP</source>
        <translation>ZRP によるセッション層のセキュリティ</translation>
    </message>
    <message>
        <source>Suspend transfer</source>
        <translation>転送を一時停止</translation>
    </message>
    <message>
        <source>Throughput</source>
        <translation>転送速度</translation>
    </message>
    <message>
        <source>Transport layer security by TLS</source>
        <translation>TLS によるトランスポート層のセキュリティ</translation>
    </message>
    <message>
        <source>Transport</source>
        <translation>トランスポート</translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation>ディスクの空き容量がありません</translation>
    </message>
    <message>
        <source>The disk of the save folder is full. The files downloaded so far are kept.</source>
        <translation>保存先フォルダーのディスクがいっぱいです。これまでにダウンロードしたファイルはそのまま残っています。</translation>
    </message>
    <message>
        <source>Free some space, then press &quot;Re-start transfer&quot;.</source>
        <translation>空き容量を確保してから「転送を再開」を押してください。</translation>
    </message>
</context>
</TS>
