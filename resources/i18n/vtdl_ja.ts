<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>QFileDialog</name>
    <message>
        <source>Look in:</source>
        <translation>場所：</translation>
    </message>
    <message>
        <source>Files of type:</source>
        <translation>ファイルの種類：</translation>
    </message>
    <message>
        <source>Directory:</source>
        <translation>フォルダー：</translation>
    </message>
    <message>
        <source>Directories</source>
        <translation>フォルダー</translation>
    </message>
    <message>
        <source>File &amp;name:</source>
        <translation>ファイル名(&amp;N)：</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>フォルダー</translation>
    </message>
    <message>
        <source>File Folder</source>
        <translation>ファイル フォルダー</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>新しいフォルダー</translation>
    </message>
    <message>
        <source>&amp;New Folder</source>
        <translation>新しいフォルダー(&amp;N)</translation>
    </message>
    <message>
        <source>Create New Folder</source>
        <translation>新しいフォルダーの作成</translation>
    </message>
    <message>
        <source>Create a New Folder</source>
        <translation>新しいフォルダーの作成</translation>
    </message>
    <message>
        <source>Parent Directory</source>
        <translation>親フォルダー</translation>
    </message>
    <message>
        <source>Go to the parent directory</source>
        <translation>親フォルダーへ移動</translation>
    </message>
    <message>
        <source>Find Directory</source>
        <translation>フォルダーの検索</translation>
    </message>
    <message>
        <source>Could not delete directory.</source>
        <translation>フォルダーを削除できませんでした。</translation>
    </message>
    <message>
        <source>%1
Directory not found.
Please verify the correct directory name was given.</source>
        <translation>%1
フォルダーが見つかりません。
正しいフォルダー名が入力されているか確認してください。</translation>
    </message>
    <message>
        <source>My Computer</source>
        <translation>マイ コンピューター</translation>
    </message>
</context>
<context>
    <name>QFileSystemModel</name>
    <message>
        <source>My Computer</source>
        <translation>マイ コンピューター</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>コンピューター</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Key loading failed</source>
        <translation>鍵の読み込みに失敗しました</translation>
    </message>
    <message>
        <source>Loading the private key for the site configuration was failed.</source>
        <translation>サイト設定の秘密鍵を読み込めませんでした。</translation>
    </message>
</context>
<context>
    <name>VtdlCloseOperation</name>
    <message>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
</context>
<context>
    <name>VtdlConnectDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Listing download files ...</source>
        <translation>ダウンロードするファイルの一覧を取得しています…</translation>
    </message>
    <message>
        <source>Resolving the host name of &apos;%1&apos; ...</source>
        <translation>「%1」のホスト名を解決しています…</translation>
    </message>
    <message>
        <source>Connecting to %1 ...</source>
        <translation>%1 に接続しています…</translation>
    </message>
    <message>
        <source>Continue connecting to an unknown server ?</source>
        <translation>未知のサーバーへの接続を続けますか？</translation>
    </message>
    <message>
        <source>The server&apos;s host key was not found in the local cache. So a secure connection for the host cann&apos;t established.</source>
        <translation>サーバーのホスト鍵がローカルのキャッシュに見つかりません。そのため、このホストとの安全な接続を確立できません。</translation>
    </message>
    <message>
        <source>Continue connecting to an alternative server ?</source>
        <translation>別のサーバーへの接続を続けますか？</translation>
    </message>
    <message>
        <source>The server&apos;s host key might be changed or unexpected key might be requested.</source>
        <translation>サーバーのホスト鍵が変更されたか、想定外の鍵が要求された可能性があります。</translation>
    </message>
    <message>
        <source>If your not sure about that change, please contact your system administrator.</source>
        <translation>この変更に心当たりがない場合は、システム管理者に連絡してください。</translation>
    </message>
    <message>
        <source>Or continue if you are sure.</source>
        <translation>問題がないことが確かな場合は、このまま続行してください。</translation>
    </message>
    <message>
        <source>host : </source>
        <translation>ホスト：</translation>
    </message>
    <message>
        <source>Are you sure you want to continue connecting ?</source>
        <translation>接続を続けてもよろしいですか？</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Authenticating ...</source>
        <translation>認証しています…</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Session is negotiated (secure).</source>
        <translation>セッションを確立しました（暗号化）。</translation>
    </message>
    <message>
        <source>Session is negotiated.</source>
        <translation>セッションを確立しました。</translation>
    </message>
    <message>
        <source>Connection canceled</source>
        <translation>接続をキャンセルしました</translation>
    </message>
    <message>
        <source>Connecting to the server is canceled by user operation.</source>
        <translation>ユーザーの操作により、サーバーへの接続をキャンセルしました。</translation>
    </message>
    <message>
        <source>Connect failed</source>
        <translation>接続に失敗しました</translation>
    </message>
    <message>
        <source>Connecting to the server was failed because of server busy.</source>
        <translation>サーバーが混み合っているため、接続できませんでした。</translation>
    </message>
    <message>
        <source>Please connect again later.</source>
        <translation>しばらくしてから、もう一度接続してください。</translation>
    </message>
    <message>
        <source>Connecting to the server was failed because of authentication failure.</source>
        <translation>認証に失敗したため、サーバーに接続できませんでした。</translation>
    </message>
    <message>
        <source>Connecting to the server was failed.</source>
        <translation>サーバーに接続できませんでした。</translation>
    </message>
    <message>
        <source>The server key fingerprint :</source>
        <translation>サーバー鍵のフィンガープリント：</translation>
    </message>
    <message>
        <source>The server %1 key fingerprint :</source>
        <translation>サーバーの %1 鍵のフィンガープリント：</translation>
    </message>
    <message>
        <source>The fingerprint accepted before :</source>
        <translation>以前に承認したフィンガープリント：</translation>
    </message>
    <message>
        <source>Application Diagnostic</source>
        <translation>アプリケーション診断</translation>
    </message>
    <message>
        <source>Starting the communication program ...</source>
        <translation>通信プログラムを起動しています…</translation>
    </message>
</context>
<context>
    <name>VtdlDetailProgressWidget</name>
    <message>
        <source>Waiting ...</source>
        <translation>待機中…</translation>
    </message>
    <message>
        <source> [Listing ...] </source>
        <translation> [一覧を取得中…] </translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>進捗</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>フォルダー</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Progress of %1</source>
        <translation>%1 の進捗</translation>
    </message>
</context>
<context>
    <name>VtdlDirectoryProgressDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>合計</translation>
    </message>
    <message>
        <source>Source Directory:</source>
        <translation>転送元フォルダー：</translation>
    </message>
    <message>
        <source>Current file:</source>
        <translation>現在のファイル：</translation>
    </message>
    <message>
        <source>Number of bytes:</source>
        <translation>バイト数：</translation>
    </message>
    <message>
        <source>Number of files:</source>
        <translation>ファイル数：</translation>
    </message>
    <message>
        <source>Detail of transfer on %1</source>
        <translation>%1 の転送の詳細</translation>
    </message>
    <message>
        <source> [Counting total size ...]</source>
        <translation> [合計サイズを計算中…]</translation>
    </message>
    <message>
        <source> [Listing files ...]</source>
        <translation> [ファイル一覧を取得中…]</translation>
    </message>
    <message>
        <source>Files of %1</source>
        <translation>%1 のファイル</translation>
    </message>
    <message>
        <source>%1 files / %2 files</source>
        <translation>%1 / %2 ファイル</translation>
    </message>
</context>
<context>
    <name>VtdlDirectoryProgressView</name>
    <message>
        <source>Files</source>
        <translation>ファイル</translation>
    </message>
</context>
<context>
    <name>VtdlDownloadEntry</name>
    <message>
        <source>Completed</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <source>In process ...</source>
        <translation>処理中…</translation>
    </message>
    <message>
        <source>Waiting ...</source>
        <translation>待機中…</translation>
    </message>
    <message>
        <source>Suspended at %1%</source>
        <translation>一時停止中（%1%）</translation>
    </message>
    <message>
        <source>Suspended</source>
        <translation>一時停止中</translation>
    </message>
    <message numerus="yes">
        <source>%n more failed file(s)</source>
        <translation>
            <numerusform>ほかに失敗したファイルが %n 件</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>VtdlDownloadEntryModel</name>
    <message>
        <source> [Listing ...] </source>
        <translation> [一覧を取得中…] </translation>
    </message>
    <message>
        <source>File/Directory</source>
        <translation>ファイル/フォルダー</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>進捗</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>File in processing</source>
        <translation>処理中のファイル</translation>
    </message>
    <message>
        <source>Progress: %1%</source>
        <translation>進捗：%1%</translation>
    </message>
</context>
<context>
    <name>VtdlDownloadEntryView</name>
    <message>
        <source>Download items</source>
        <translation>ダウンロード項目</translation>
    </message>
</context>
<context>
    <name>VtdlDownloadOperation</name>
    <message>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
</context>
<context>
    <name>VtdlDownloader</name>
    <message>
        <source>VtdlDownloader</source>
        <translation>VtdlDownloader</translation>
    </message>
    <message>
        <source> [Listing ...]</source>
        <translation> [一覧を取得中…]</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>バージョン情報…</translation>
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
        <translation>ダウンロードするファイルの一覧を取得しています…</translation>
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
        <translation>保存先：</translation>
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
    <message>
        <source>Hashed access authentication</source>
        <translation>ハッシュ化アクセス認証</translation>
    </message>
    <message>
        <source>Files -- / --</source>
        <translation>ファイル -- / --</translation>
    </message>
    <message>
        <source>Data --B / --B</source>
        <translation>データ --B / --B</translation>
    </message>
    <message>
        <source>Files %1 / %2</source>
        <translation>ファイル %1 / %2</translation>
    </message>
    <message>
        <source>Data %1 / %2</source>
        <translation>データ %1 / %2</translation>
    </message>
    <message>
        <source>, </source>
        <comment>between the two security descriptions</comment>
        <translation>、</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>進捗</translation>
    </message>
    <message>
        <source>Save folder unusable</source>
        <translation>保存先フォルダーを使用できません</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; cannot be written to or no longer exists. The files downloaded so far are kept.</source>
        <translation>フォルダー「%1」に書き込めないか、フォルダーが存在しません。ここまでにダウンロードしたファイルは残されています。</translation>
    </message>
    <message>
        <source>Make the folder available again, then press &quot;Re-start transfer&quot;.</source>
        <translation>フォルダーを使用できる状態に戻してから「転送を再開」を押してください。</translation>
    </message>
    <message>
        <source>A download is in progress. Stop it and close the window?</source>
        <translation>ダウンロード中です。ダウンロードを停止してウィンドウを閉じますか？</translation>
    </message>
    <message>
        <source>Stop and close</source>
        <translation>停止して閉じる</translation>
    </message>
    <message>
        <source>Keep downloading</source>
        <translation>ダウンロードを続ける</translation>
    </message>
    <message>
        <source>Download incomplete</source>
        <translation>ダウンロード未完了</translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) could not be downloaded.</source>
        <translation>
            <numerusform>%n 件のファイルをダウンロードできませんでした。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n more failed file(s)</source>
        <translation>
            <numerusform>ほかに失敗したファイルが %n 件</numerusform>
        </translation>
    </message>
    <message>
        <source>Fix the cause, then press &quot;Re-start transfer&quot;.</source>
        <translation>原因を取り除いてから「転送を再開」を押してください。</translation>
    </message>
    <message>
        <source>Download already running</source>
        <translation>ダウンロードは実行中です</translation>
    </message>
    <message>
        <source>This download into &quot;%1&quot; is already running in another window. This window closes without downloading.</source>
        <translation>「%1」へのこのダウンロードは別のウィンドウで既に実行中です。このウィンドウはダウンロードせずに閉じます。</translation>
    </message>
</context>
<context>
    <name>VtdlEndNotice</name>
    <message>
        <source>Download completed</source>
        <translation>ダウンロードが完了しました</translation>
    </message>
    <message>
        <source>Download interrupted</source>
        <translation>ダウンロードが中断されました</translation>
    </message>
    <message>
        <source>Download stopped: disk full</source>
        <translation>ダウンロードを停止しました：ディスクがいっぱいです</translation>
    </message>
    <message>
        <source>Download suspended</source>
        <translation>ダウンロードを一時停止しました</translation>
    </message>
    <message>
        <source>Download aborted</source>
        <translation>ダウンロードを中止しました</translation>
    </message>
    <message>
        <source>The files are in %1.</source>
        <translation>ファイルは %1 にあります。</translation>
    </message>
    <message>
        <source>Connection lost. Reconnecting in %1 s</source>
        <translation>接続が切れました。%1 秒後に再接続します</translation>
    </message>
    <message>
        <source>The transfer stopped. Resuming in %1 s</source>
        <translation>転送が止まりました。%1 秒後に再開します</translation>
    </message>
    <message>
        <source>Disk full: free some space on the drive of %1, then press &quot;Re-start transfer&quot;</source>
        <translation>ディスクがいっぱいです：%1 のドライブの空きを増やしてから「転送を再開」を押してください</translation>
    </message>
</context>
<context>
    <name>VtdlFileProgress</name>
    <message>
        <source>Completed</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>失敗</translation>
    </message>
    <message>
        <source>Waiting ...</source>
        <translation>待機中…</translation>
    </message>
    <message>
        <source>In process ...</source>
        <translation>処理中…</translation>
    </message>
</context>
<context>
    <name>VtdlFileProgressModel</name>
    <message>
        <source>Progress</source>
        <translation>進捗</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>パス</translation>
    </message>
    <message>
        <source>Progress: %1%</source>
        <translation>進捗：%1%</translation>
    </message>
    <message>
        <source>Skipped: the file exists in the folder.</source>
        <translation>スキップしました：ファイルはフォルダー内に既に存在します。</translation>
    </message>
</context>
<context>
    <name>VtdlFreeSpaceCheck</name>
    <message>
        <source>The download needs %1, but only %2 is free on the drive of &quot;%3&quot;.</source>
        <translation>ダウンロードには %1 必要ですが、「%3」のドライブの空き容量は %2 しかありません。</translation>
    </message>
    <message>
        <source>Not enough free space</source>
        <translation>空き容量が足りません</translation>
    </message>
    <message>
        <source>Continue the download anyway?</source>
        <translation>このままダウンロードを続けますか？</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>続ける</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>VtdlListOperation</name>
    <message>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
</context>
<context>
    <name>VtdlModifySpeedLimitOpeartion</name>
    <message>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
    <message>
        <source>Change Speed Limit</source>
        <translation>速度制限の変更</translation>
    </message>
</context>
<context>
    <name>VtdlOpenOperation</name>
    <message>
        <source>Session error</source>
        <translation>セッションエラー</translation>
    </message>
</context>
<context>
    <name>VtdlTransferEstimate</name>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>%1%, %2 left</source>
        <translation>%1%、残り %2</translation>
    </message>
    <message>
        <source>%1%, suspended</source>
        <translation>%1%、一時停止中</translation>
    </message>
</context>
<context>
    <name>VtfsUtility</name>
    <message>
        <source>A file was not found.</source>
        <translation>ファイルが見つかりませんでした。</translation>
    </message>
    <message>
        <source>The file might be removed or moved by another operation or another process. Please confirm it and try something again as you need.</source>
        <translation>ファイルが別の操作または別のプロセスによって削除または移動された可能性があります。確認のうえ、必要に応じて操作をやり直してください。</translation>
    </message>
    <message>
        <source>Permission to access a file was denied.</source>
        <translation>ファイルへのアクセスが拒否されました。</translation>
    </message>
    <message>
        <source>Access rights for the file might be insufficient. Please check the rights to access it.</source>
        <translation>ファイルへのアクセス権が不足している可能性があります。アクセス権を確認してください。</translation>
    </message>
    <message>
        <source>Unexpected checksums detected</source>
        <translation>想定外のチェックサムが検出されました</translation>
    </message>
    <message>
        <source>An error occurred during writing a file.</source>
        <translation>ファイルの書き込み中にエラーが発生しました。</translation>
    </message>
    <message>
        <source>An error occurred during reading a file.</source>
        <translation>ファイルの読み込み中にエラーが発生しました。</translation>
    </message>
    <message>
        <source>Session was timed out due to idling of user operation.</source>
        <translation>操作が行われなかったため、セッションがタイムアウトしました。</translation>
    </message>
    <message>
        <source>If you continue to operate something, please connect to the server again.</source>
        <translation>操作を続ける場合は、サーバーに再接続してください。</translation>
    </message>
    <message>
        <source>Operation terminated unexpectedly.</source>
        <translation>操作が予期せず終了しました。</translation>
    </message>
    <message>
        <source>Operation was terminated by user.</source>
        <translation>操作はユーザーによって中止されました。</translation>
    </message>
    <message>
        <source>Session was aborted.</source>
        <translation>セッションが中断されました。</translation>
    </message>
    <message>
        <source>Server is busy.</source>
        <translation>サーバーが混み合っています。</translation>
    </message>
    <message>
        <source>Connecting was failed.</source>
        <translation>接続に失敗しました。</translation>
    </message>
    <message>
        <source>A server FQDN or IP address might be wrong or a network to the server might be unreachable in temporary failure or due to other reasons (e.g. firewall, etc).</source>
        <translation>サーバーの FQDN または IP アドレスが誤っているか、一時的な障害やその他の理由（ファイアウォールなど）によりサーバーへのネットワークに到達できない可能性があります。</translation>
    </message>
    <message>
        <source>Please confirm they are available and try again.</source>
        <translation>利用可能であることを確認して、もう一度お試しください。</translation>
    </message>
    <message>
        <source>The server&apos;s protocol version is incompatible.</source>
        <translation>サーバーのプロトコルバージョンに互換性がありません。</translation>
    </message>
    <message>
        <source>Connection is unavailable.</source>
        <translation>接続が利用できません。</translation>
    </message>
    <message>
        <source>The connection to the server was disconnected due to temporary transport failure, network errors or other reasons.</source>
        <translation>一時的な通信障害、ネットワークエラー、またはその他の理由により、サーバーとの接続が切断されました。</translation>
    </message>
    <message>
        <source>A protocol error occurred.</source>
        <translation>プロトコルエラーが発生しました。</translation>
    </message>
    <message>
        <source>A internal error occurred.</source>
        <translation>内部エラーが発生しました。</translation>
    </message>
    <message>
        <source>An unknown error occurred.</source>
        <translation>不明なエラーが発生しました。</translation>
    </message>
    <message>
        <source>Copying files on the server to a destination of &apos;%1&apos; at local could not be performed.</source>
        <translation>サーバー上のファイルをローカルの保存先「%1」へコピーできませんでした。</translation>
    </message>
    <message>
        <source>Listing files on a %1 of &apos;%2&apos; could not be performed.</source>
        <translation>%1「%2」のファイル一覧を取得できませんでした。</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>フォルダー</translation>
    </message>
    <message>
        <source>Getting a file information of &apos;%1&apos; could not be performed.</source>
        <translation>「%1」のファイル情報を取得できませんでした。</translation>
    </message>
    <message>
        <source>Getting the working %1 could not be performed.</source>
        <translation>作業%1を取得できませんでした。</translation>
    </message>
    <message>
        <source>Please go back home from the command menu.</source>
        <translation>コマンドメニューからホームに戻ってください。</translation>
    </message>
    <message>
        <source>Please connect again later.</source>
        <translation>しばらくしてから、もう一度接続してください。</translation>
    </message>
    <message>
        <source>Connection error or starting operation was failed.</source>
        <translation>接続エラーが発生したか、操作を開始できませんでした。</translation>
    </message>
</context>
<context>
    <name>VtqwOverwriteDialog</name>
    <message>
        <source>File exists</source>
        <translation>ファイルが存在します</translation>
    </message>
    <message>
        <source>In the folder</source>
        <translation>フォルダー内</translation>
    </message>
    <message>
        <source>On the server</source>
        <translation>サーバー上</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>更新日時</translation>
    </message>
    <message>
        <source>Apply to all</source>
        <translation>すべてに適用</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>上書き</translation>
    </message>
    <message>
        <source>Keep both</source>
        <translation>両方を残す</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>&quot;%1&quot; exists in the folder and differs from the file on the server.</source>
        <translation>「%1」はフォルダーに既に存在し、サーバー上のファイルと異なります。</translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1（%2 バイト）</translation>
    </message>
</context>
<context>
    <name>ZrpTerminalProxyClient</name>
    <message>
        <source>You should terminate a process with a PID as %1 by yourself if it is alive.</source>
        <translation>PID %1 のプロセスが残っている場合は、手動で終了してください。</translation>
    </message>
    <message>
        <source>Creating a terminal proxy for ZRP protocol was failed.</source>
        <translation>ZRP プロトコルのターミナルプロキシを作成できませんでした。</translation>
    </message>
    <message>
        <source>Starting up the library to access to ZRP terminal proxy was failed.</source>
        <translation>ZRP ターミナルプロキシにアクセスするライブラリを起動できませんでした。</translation>
    </message>
    <message>
        <source>Starting sequence with the ZRP terminal proxy was failed.</source>
        <translation>ZRP ターミナルプロキシとの開始手順に失敗しました。</translation>
    </message>
    <message>
        <source>Creating the ZRP terminal proxy handler was failed.</source>
        <translation>ZRP ターミナルプロキシのハンドラーを作成できませんでした。</translation>
    </message>
    <message>
        <source>Creating sequence with the ZRP terminal proxy was failed.</source>
        <translation>ZRP ターミナルプロキシとの作成手順に失敗しました。</translation>
    </message>
    <message>
        <source>Create process failed</source>
        <translation>プロセスを作成できませんでした</translation>
    </message>
    <message>
        <source>Pipe open failed</source>
        <translation>パイプを開けませんでした</translation>
    </message>
    <message>
        <source>Creating a ZRPTPIPC filter on the pipe was failed</source>
        <translation>パイプに ZRPTPIPC フィルターを作成できませんでした</translation>
    </message>
    <message>
        <source>Setting an application logging file path was failed.</source>
        <translation>アプリケーションのログファイルのパスを設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting RoMT FAIR mode was failed.</source>
        <translation>RoMT の FAIR モードを設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting RoMT FAIR_FAST_START mode was failed.</source>
        <translation>RoMT の FAIR_FAST_START モードを設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting RoMT AGGRESSIVE mode was failed.</source>
        <translation>RoMT の AGGRESSIVE モードを設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting RoMT MODEST mode was failed.</source>
        <translation>RoMT の MODEST モードを設定できませんでした。</translation>
    </message>
    <message>
        <source>connection handler missing</source>
        <translation>接続ハンドラーがありません</translation>
    </message>
    <message>
        <source>ZRP protocol module is not loaded.</source>
        <translation>ZRP プロトコルモジュールが読み込まれていません。</translation>
    </message>
    <message>
        <source>illegal state</source>
        <translation>不正な状態です</translation>
    </message>
    <message>
        <source>Creating command request to connect was failed.</source>
        <translation>接続のコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Setting a hostname was failed.</source>
        <translation>ホスト名を設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting private key search directory was failed.</source>
        <translation>秘密鍵を探すフォルダーを設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting a private key file was failed.</source>
        <translation>秘密鍵ファイルを設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting a user name was failed.</source>
        <translation>ユーザー名を設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting a passpharse was failed.</source>
        <translation>パスフレーズを設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting proxy server address and port was failed.</source>
        <translation>プロキシサーバーのアドレスとポートを設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting proxy bypass list was failed.</source>
        <translation>プロキシを使わない接続先の一覧を設定できませんでした。</translation>
    </message>
    <message>
        <source>Creating command request to check if connecting is performing was failed.</source>
        <translation>接続中かどうかを確認するコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Creating command request to get result of connecting was failed.</source>
        <translation>接続の結果を取得するコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Creating command request to modify speed limit was failed.</source>
        <translation>速度制限を変更するコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Not connected.</source>
        <translation>接続されていません。</translation>
    </message>
    <message>
        <source>Illegal state</source>
        <translation>不正な状態です</translation>
    </message>
    <message>
        <source>Generating command sequence was failed.</source>
        <translation>コマンドシーケンスを生成できませんでした。</translation>
    </message>
    <message>
        <source>Pushing a command request was failed.</source>
        <translation>コマンド要求を送信できませんでした。</translation>
    </message>
    <message>
        <source>Fetching the next command response was failed.</source>
        <translation>次のコマンド応答を受信できませんでした。</translation>
    </message>
    <message>
        <source>The result of a command sequence is not successfull.</source>
        <translation>コマンドシーケンスが成功しませんでした。</translation>
    </message>
    <message>
        <source>IPC sender is finished unexpectedly.</source>
        <translation>IPC 送信スレッドが予期せず終了しました。</translation>
    </message>
    <message>
        <source>IPC receiver is finished unexpectedly.</source>
        <translation>IPC 受信スレッドが予期せず終了しました。</translation>
    </message>
    <message>
        <source>Event dispatcher is finished unexpectedly.</source>
        <translation>イベント配信スレッドが予期せず終了しました。</translation>
    </message>
    <message>
        <source>Creating a listing operation was failed.</source>
        <translation>一覧を取得する操作を作成できませんでした。</translation>
    </message>
    <message>
        <source>Creating command request of operation to create ls was failed.</source>
        <translation>ls 操作を作成するコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Adding a directory name to a sequence in the request was failed.</source>
        <translation>要求にフォルダー名を追加できませんでした。</translation>
    </message>
    <message>
        <source>Setting an option to the request was failed.</source>
        <translation>要求にオプションを設定できませんでした。</translation>
    </message>
    <message>
        <source>Parsing a line text of ls result was failed.</source>
        <translation>ls の結果の行を解析できませんでした。</translation>
    </message>
    <message>
        <source>Creating command request to start operation was failed.</source>
        <translation>操作を開始するコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Creating command request to check if operation is working was failed.</source>
        <translation>操作が実行中かどうかを確認するコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Creating command request to shutdown operation was failed.</source>
        <translation>操作を終了するコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Creating command request to query operation result was failed.</source>
        <translation>操作の結果を問い合わせるコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Exit code is null.</source>
        <translation>終了コードがありません。</translation>
    </message>
    <message>
        <source>Creating command request to abort was failed.</source>
        <translation>中止のコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Creating command request to be on abort was failed.</source>
        <translation>中止処理のコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Creating command request to release operation was failed.</source>
        <translation>操作を解放するコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>The given request is null on setup to create operation.</source>
        <translation>操作の作成時に要求がありませんでした。</translation>
    </message>
    <message>
        <source>Setting a temporary file prefix was failed.</source>
        <translation>一時ファイルの接頭辞を設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting a temporary file suffix was failed.</source>
        <translation>一時ファイルの接尾辞を設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting a partial dir was failed.</source>
        <translation>途中まで受信したファイルのフォルダーを設定できませんでした。</translation>
    </message>
    <message>
        <source>Some error happens on operation created event.</source>
        <translation>操作の作成イベントでエラーが発生しました。</translation>
    </message>
    <message>
        <source>Creating a working directory operation was failed.</source>
        <translation>作業フォルダーを取得する操作を作成できませんでした。</translation>
    </message>
    <message>
        <source>Creating command request of operation to create pwd was failed.</source>
        <translation>pwd 操作を作成するコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Creating a transfer operation was failed.</source>
        <translation>転送の操作を作成できませんでした。</translation>
    </message>
    <message>
        <source>Creating command request of operation to create transfer was failed.</source>
        <translation>転送の操作を作成するコマンド要求を作成できませんでした。</translation>
    </message>
    <message>
        <source>Setting a source host was failed.</source>
        <translation>転送元のホストを設定できませんでした。</translation>
    </message>
    <message>
        <source>Setting a destination path was failed.</source>
        <translation>保存先のパスを設定できませんでした。</translation>
    </message>
    <message>
        <source>Adding source to a sequence in the request was failed.</source>
        <translation>要求に転送元を追加できませんでした。</translation>
    </message>
    <message>
        <source>Adding resume_info_path in the request was failed.</source>
        <translation>要求に resume_info_path を追加できませんでした。</translation>
    </message>
    <message>
        <source>Unknown event on transfer.</source>
        <translation>転送中に不明なイベントを受け取りました。</translation>
    </message>
    <message>
        <source>Abort of file transfer was failed.</source>
        <translation>ファイル転送を中止できませんでした。</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>キャンセルされました。</translation>
    </message>
</context>
<context>
    <name>vtdl::VtdlAboutDialog</name>
    <message>
        <source>About %1</source>
        <translation>%1 について</translation>
    </message>
    <message>
        <source>Made by the Vormel Tessaly downloader project.</source>
        <translation>Vormel Tessaly downloader プロジェクトが制作しています。</translation>
    </message>
    <message>
        <source>Help information</source>
        <translation>ヘルプ情報</translation>
    </message>
    <message>
        <source>Going to the documentation site of this product.</source>
        <translation>この製品のドキュメントサイトへ移動します。</translation>
    </message>
    <message>
        <source>Going to the support site.</source>
        <translation>サポートサイトへ移動します。</translation>
    </message>
    <message>
        <source> (in preparation)</source>
        <translation>（準備中）</translation>
    </message>
    <message>
        <source>System information</source>
        <translation>システム情報</translation>
    </message>
    <message>
        <source>Operating system</source>
        <translation>オペレーティングシステム</translation>
    </message>
    <message>
        <source>OS version</source>
        <translation>OS バージョン</translation>
    </message>
    <message>
        <source>Platform</source>
        <translation>プラットフォーム</translation>
    </message>
    <message>
        <source>Settings directory</source>
        <translation>設定フォルダー</translation>
    </message>
    <message>
        <source>Log directory</source>
        <translation>ログフォルダー</translation>
    </message>
    <message>
        <source>Application command</source>
        <translation>アプリケーションコマンド</translation>
    </message>
    <message>
        <source>Linked libraries and softwares</source>
        <translation>使用しているライブラリとソフトウェア</translation>
    </message>
    <message>
        <source>Copy to Clip Board</source>
        <translation>クリップボードにコピー</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>The information was copied into the clipboard.</source>
        <translation>情報をクリップボードにコピーしました。</translation>
    </message>
    <message>
        <source>Version %1 (build %2)</source>
        <translation>バージョン %1（ビルド %2）</translation>
    </message>
</context>
<context>
    <name>vtdl::VtdlDesktopNotifier</name>
    <message>
        <source>Open folder</source>
        <translation>フォルダーを開く</translation>
    </message>
</context>
<context>
    <name>vtdl::VtdlDesktopSleepInhibitor</name>
    <message>
        <source>Files are being downloaded</source>
        <translation>ファイルをダウンロードしています</translation>
    </message>
</context>
<context>
    <name>vtdl::VtdlDiagnosticDialog</name>
    <message>
        <source>Application Diagnostic</source>
        <translation>アプリケーション診断</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Application working time: </source>
        <translation>アプリケーション稼働時間：</translation>
    </message>
</context>
<context>
    <name>vtdl::VtdlModuleState</name>
    <message>
        <source>Normal</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>オフ</translation>
    </message>
    <message>
        <source>Partial</source>
        <translation>一部動作</translation>
    </message>
    <message>
        <source>Dead</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Prepare</source>
        <translation>準備中</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>不明</translation>
    </message>
</context>
<context>
    <name>vtdl::VtdlModuleStateModel</name>
    <message>
        <source>Working normally.</source>
        <translation>正常に動作しています。</translation>
    </message>
    <message>
        <source>Working partially.</source>
        <translation>一部のみ動作しています。</translation>
    </message>
    <message>
        <source>Not working</source>
        <translation>動作していません</translation>
    </message>
    <message>
        <source>On preparation.</source>
        <translation>準備中です。</translation>
    </message>
    <message>
        <source>Cannot get home location.</source>
        <translation>ホームフォルダーの場所を取得できません。</translation>
    </message>
    <message>
        <source>Cannot get configuration location.</source>
        <translation>設定フォルダーの場所を取得できません。</translation>
    </message>
    <message>
        <source>Home access</source>
        <translation>ホームへのアクセス</translation>
    </message>
    <message>
        <source>Cannot write logs.</source>
        <translation>ログを書き込めません。</translation>
    </message>
    <message>
        <source>Logging</source>
        <translation>ログ記録</translation>
    </message>
    <message>
        <source>An external communication program was not found.</source>
        <translation>外部通信プログラムが見つかりません。</translation>
    </message>
    <message>
        <source>The application folder was not found.</source>
        <translation>アプリケーションフォルダーが見つかりません。</translation>
    </message>
    <message>
        <source>Communication Function</source>
        <translation>通信機能</translation>
    </message>
    <message>
        <source>Cannot reach to an update server.</source>
        <translation>アップデートサーバーに接続できません。</translation>
    </message>
    <message>
        <source>This application is not up to date.</source>
        <translation>このアプリケーションは最新ではありません。</translation>
    </message>
    <message>
        <source>This application is not up to date and includes some vulnerabilities.</source>
        <translation>このアプリケーションは最新ではなく、脆弱性が含まれています。</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>アップデート</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>機能</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>詳細</translation>
    </message>
</context>
<context>
    <name>vtdl::VtdlProtocolInfoDialog</name>
    <message>
        <source>Server and Protocol Information</source>
        <translation>サーバーとプロトコルの情報</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>プロトコル</translation>
    </message>
    <message>
        <source>File transfer protocol:</source>
        <translation>ファイル転送プロトコル：</translation>
    </message>
    <message>
        <source>Security protocol:</source>
        <translation>セキュリティプロトコル：</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Transport protocol:</source>
        <translation>トランスポートプロトコル：</translation>
    </message>
    <message>
        <source>Recording transport:</source>
        <translation>通信の記録：</translation>
    </message>
    <message>
        <source>Recording operations:</source>
        <translation>操作の記録：</translation>
    </message>
    <message>
        <source>Server key</source>
        <translation>サーバー鍵</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>サーバー：</translation>
    </message>
    <message>
        <source>Algorithm:</source>
        <translation>アルゴリズム：</translation>
    </message>
    <message>
        <source>Fingerprints:</source>
        <translation>フィンガープリント：</translation>
    </message>
    <message>
        <source>Security</source>
        <translation>セキュリティ</translation>
    </message>
    <message>
        <source>Encryption cipher:</source>
        <translation>暗号方式：</translation>
    </message>
    <message>
        <source>None or not detected (TLS)</source>
        <translation>なし、または検出できません（TLS）</translation>
    </message>
    <message>
        <source>Authentication scheme:</source>
        <translation>認証方式：</translation>
    </message>
    <message>
        <source>Copy to Clip Board</source>
        <translation>クリップボードにコピー</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>The information was copied into the clipboard.</source>
        <translation>情報をクリップボードにコピーしました。</translation>
    </message>
</context>
<context>
    <name>vtdl::VtdlSystemTrayIcon</name>
    <message>
        <source>Exit</source>
        <translation>終了</translation>
    </message>
</context>
</TS>
