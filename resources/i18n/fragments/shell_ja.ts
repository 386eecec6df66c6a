<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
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
        <translation>アプリケーション稼働時間: </translation>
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
        <translation>ファイル転送プロトコル:</translation>
    </message>
    <message>
        <source>Security protocol:</source>
        <translation>セキュリティプロトコル:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Transport protocol:</source>
        <translation>トランスポートプロトコル:</translation>
    </message>
    <message>
        <source>Recording transport:</source>
        <translation>通信の記録:</translation>
    </message>
    <message>
        <source>Recording operations:</source>
        <translation>操作の記録:</translation>
    </message>
    <message>
        <source>Server key</source>
        <translation>サーバー鍵</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>サーバー:</translation>
    </message>
    <message>
        <source>Algorithm:</source>
        <translation>アルゴリズム:</translation>
    </message>
    <message>
        <source>Fingerprints:</source>
        <translation>フィンガープリント:</translation>
    </message>
    <message>
        <source>Security</source>
        <translation>セキュリティ</translation>
    </message>
    <message>
        <source>Encryption cipher:</source>
        <translation>暗号方式:</translation>
    </message>
    <message>
        <source>None or not detected (TLS)</source>
        <translation>なし、または検出できません（TLS）</translation>
    </message>
    <message>
        <source>Authentication scheme:</source>
        <translation>認証方式:</translation>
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
