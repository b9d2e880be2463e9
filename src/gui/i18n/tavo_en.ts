<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>Form1</name>
    <message>
        <extracomment>Form1</extracomment>
        <source>FFT法による2倍アップサンプリング　試作品</source>
        <translation>Sample rate doubler by FFT (prototype)</translation>
    </message>
    <message>
        <extracomment>OpenDialog1</extracomment>
        <source>WAVファイルの選択</source>
        <translation>Choose a WAV file</translation>
    </message>
    <message>
        <extracomment>SaveDialog1</extracomment>
        <source>保存するファイル名を設定</source>
        <translation>Set the output file name</translation>
    </message>
    <message>
        <extracomment>Button1</extracomment>
        <source>(1)WAVファイルの読み込み</source>
        <translation>(1) Open a WAV file</translation>
    </message>
    <message>
        <extracomment>Label6</extracomment>
        <source>追加する語尾</source>
        <translation>Suffix to add</translation>
    </message>
    <message>
        <extracomment>Label1</extracomment>
        <source>サンプリング周波数 %1 Hz</source>
        <translation>Sampling rate %1 Hz</translation>
    </message>
    <message>
        <extracomment>Label2</extracomment>
        <source>モノ</source>
        <translation>Mono</translation>
    </message>
    <message>
        <extracomment>Label2</extracomment>
        <source>ステレオ</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <extracomment>Label2</extracomment>
        <source>不明</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <extracomment>Button3</extracomment>
        <source>(2)保存ファイルの設定</source>
        <translation>(2) Set the output file</translation>
    </message>
    <message>
        <extracomment>Button4</extracomment>
        <source>(3)変換</source>
        <translation>(3) Convert</translation>
    </message>
    <message>
        <extracomment>Button2</extracomment>
        <source>(4)終わり</source>
        <translation>(4) Quit</translation>
    </message>
    <message>
        <extracomment>Button5</extracomment>
        <source>Log表示</source>
        <translation>Show log</translation>
    </message>
    <message>
        <extracomment>Label3</extracomment>
        <source>サンプリング周波数fs</source>
        <translation>Sampling rate fs</translation>
    </message>
    <message>
        <extracomment>Label5</extracomment>
        <source>Hz</source>
        <translation>Hz</translation>
    </message>
    <message>
        <extracomment>ComboBox1</extracomment>
        <source>直接入力</source>
        <translation>Type a rate</translation>
    </message>
    <message>
        <extracomment>Label4</extracomment>
        <source>選択</source>
        <translation>Choose</translation>
    </message>
    <message>
        <extracomment>CheckBox1</extracomment>
        <source>モノ信号に変換する</source>
        <translation>Convert to mono</translation>
    </message>
    <message>
        <extracomment>CheckBox2</extracomment>
        <source>低域通過フィルターをオフにする</source>
        <translation>Turn the low-pass filter off</translation>
    </message>
    <message>
        <extracomment>Label9</extracomment>
        <source>変換前にかける低域通過フィルターの設定</source>
        <translation>Low-pass filter applied before the conversion</translation>
    </message>
    <message>
        <extracomment>CheckBox3</extracomment>
        <source>周波数が同じときSINC計算を省略する</source>
        <translation>Skip the sinc sum when the rates are equal</translation>
    </message>
    <message>
        <extracomment>Label7</extracomment>
        <source>減衰量（50以上）</source>
        <translation>Attenuation (50 or more)</translation>
    </message>
    <message>
        <extracomment>Label11</extracomment>
        <source>dB</source>
        <translation>dB</translation>
    </message>
    <message>
        <extracomment>Label8</extracomment>
        <source>通過域（fs/2 に対する比率）</source>
        <translation>Pass band (fraction of fs/2)</translation>
    </message>
    <message>
        <extracomment>Label20</extracomment>
        <source>DOWN時は変換先のｆｓが基準</source>
        <translation>When lowering the rate, relative to the target fs</translation>
    </message>
    <message>
        <extracomment>Label12</extracomment>
        <source>積和計算する指数の範囲</source>
        <translation>Range of the sinc sum</translation>
    </message>
    <message>
        <extracomment>Label10</extracomment>
        <source>SINCの計算の方法</source>
        <translation>How the sinc is computed</translation>
    </message>
    <message>
        <extracomment>CheckBox5</extracomment>
        <source>sinテーブルを使う</source>
        <translation>Use a sine table</translation>
    </message>
    <message>
        <extracomment>Label13</extracomment>
        <source>sin table の方が遅い</source>
        <translation>the sine table is slower</translation>
    </message>
    <message>
        <extracomment>CheckBox6</extracomment>
        <source>既にファイルがあるときは実行しない</source>
        <translation>Do nothing when the output exists</translation>
    </message>
    <message>
        <extracomment>CheckBox8</extracomment>
        <source>FFT overlap add法  4倍のfsのとき有効</source>
        <translation>FFT overlap-add, for 4 times the fs</translation>
    </message>
    <message>
        <extracomment>CheckBox9</extracomment>
        <source>零挿入　直線位相FIR　4倍</source>
        <translation>Zero insertion, linear-phase FIR, 4x</translation>
    </message>
    <message>
        <extracomment>CheckBox10</extracomment>
        <source>零挿入　直線位相 fc1/8固定　4倍</source>
        <translation>Zero insertion, linear phase, fc fixed at 1/8, 4x</translation>
    </message>
    <message>
        <extracomment>Label17</extracomment>
        <source>cut off vs fs</source>
        <translation>cut-off vs fs</translation>
    </message>
    <message>
        <extracomment>Label18</extracomment>
        <source>減衰量</source>
        <translation>Attenuation</translation>
    </message>
    <message>
        <extracomment>Label14</extracomment>
        <source>減衰幅 vs fs</source>
        <translation>transition width vs fs</translation>
    </message>
    <message>
        <extracomment>CheckBox11</extracomment>
        <source>24bit 出力</source>
        <translation>24-bit output</translation>
    </message>
    <message>
        <extracomment>CheckBox15</extracomment>
        <source>32bit 出力</source>
        <translation>32-bit output</translation>
    </message>
    <message>
        <extracomment>CheckBox12</extracomment>
        <source>FFT overlap add法の低域フィルタ　等倍のｆｓのとき有効</source>
        <translation>FFT overlap-add low-pass, for the same fs</translation>
    </message>
    <message>
        <extracomment>CheckBox13</extracomment>
        <source>擬似的な最小位相フィルタを使用</source>
        <translation>Use a pseudo minimum-phase filter</translation>
    </message>
    <message>
        <extracomment>CheckBox14</extracomment>
        <source>テーブル</source>
        <translation>Table</translation>
    </message>
    <message>
        <extracomment>CheckBox16</extracomment>
        <source>FFTによる2倍アップサンプル2倍専用</source>
        <translation>FFT 2x upsampling, for twice the rate only</translation>
    </message>
    <message>
        <extracomment>CheckBox17</extracomment>
        <source>出力サンプリング周波数を守る</source>
        <translation>Keep to the output sampling rate</translation>
    </message>
    <message>
        <extracomment>CheckBox18</extracomment>
        <source>入力と同じビット数で出力</source>
        <translation>Output with the input's bit depth</translation>
    </message>
    <message>
        <extracomment>CheckBox19</extracomment>
        <source>EXTENSIBLE・32bit・浮動小数点の入力も読む</source>
        <translation>Also read EXTENSIBLE, 32-bit and float inputs</translation>
    </message>
    <message>
        <extracomment>CheckBox20</extracomment>
        <source>32bit float 出力</source>
        <translation>32-bit float output</translation>
    </message>
    <message>
        <extracomment>CheckBox21</extracomment>
        <source>4GBを超える出力はRF64で保存</source>
        <translation>Write an output over 4 GB as RF64</translation>
    </message>
    <message>
        <extracomment>CheckBox22</extracomment>
        <source>ディザ（TPDF）を加える</source>
        <translation>Add dither (TPDF)</translation>
    </message>
    <message>
        <extracomment>CheckBox23</extracomment>
        <source>その他のチャンク（LIST・bext・cueなど）を保存ファイルに写す</source>
        <translation>Copy the other chunks (LIST, bext, cue, ...) to the output</translation>
    </message>
    <message>
        <extracomment>CheckBox24</extracomment>
        <source>精度優先モード</source>
        <translation>Precision mode</translation>
    </message>
    <message>
        <extracomment>CheckBox25</extracomment>
        <source>入力と同じチャンネル数で出力</source>
        <translation>Output with the input's channel count</translation>
    </message>
    <message>
        <extracomment>CheckBox26</extracomment>
        <source>64bit float 出力</source>
        <translation>64-bit float output</translation>
    </message>
    <message>
        <extracomment>Label21</extracomment>
        <source>スレッド数（0は自動）</source>
        <translation>Threads (0: automatic)</translation>
    </message>
    <message>
        <extracomment>Label19</extracomment>
        <source>Volume [dB]</source>
        <translation>Volume [dB]</translation>
    </message>
    <message>
        <extracomment>Button10</extracomment>
        <source>低域通過フィルタ 長さ短くしてプリエコ効果を抑える</source>
        <translation>Shorter low-pass filter, less pre-echo</translation>
    </message>
    <message>
        <extracomment>CheckBox4</extracomment>
        <source>ディレクトリの一括変換</source>
        <translation>Convert the folder</translation>
    </message>
    <message>
        <extracomment>CheckBox7</extracomment>
        <source>DUAL CORE用２スレッド動作</source>
        <translation>Two threads (dual core)</translation>
    </message>
    <message>
        <extracomment>Button6</extracomment>
        <source>b(1)WAVファイルの読み込み</source>
        <translation>b(1) Open a WAV file</translation>
    </message>
    <message>
        <extracomment>Button7</extracomment>
        <source>b(2)保存ファイルの設定</source>
        <translation>b(2) Set the output file</translation>
    </message>
    <message>
        <extracomment>Label16</extracomment>
        <source>thread 1</source>
        <translation>thread 1</translation>
    </message>
    <message>
        <extracomment>Label15</extracomment>
        <source>thread 2</source>
        <translation>thread 2</translation>
    </message>
    <message>
        <extracomment>Button8</extracomment>
        <source>test hibert</source>
        <translation>test hibert</translation>
    </message>
    <message>
        <extracomment>Button9</extracomment>
        <source>hibert dat read</source>
        <translation>hibert dat read</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <extracomment>caption</extracomment>
        <source>ご注意</source>
        <translation>Notice</translation>
    </message>
    <message>
        <extracomment>caption</extracomment>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
    <message>
        <extracomment>caption</extracomment>
        <source>確認</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <extracomment>caption</extracomment>
        <source>ErrorMessage</source>
        <translation>Error</translation>
    </message>
    <message>
        <extracomment>the notice at the start</extracomment>
        <source>このプログラムはFFT法によってサンプリングレートを2倍に変換をする試作プログラムです。動作の保障はありません。</source>
        <translation>This is a prototype program that doubles the sampling rate by an FFT method. It comes with no warranty.</translation>
    </message>
    <message>
        <extracomment>(3): the output is the input</extracomment>
        <source>保存ファイルが入力ファイルと同じです。入力ファイルは変換できません。保存ファイルを変えてください。</source>
        <translation>The output file is the input file. The input cannot be converted onto itself; choose another output file.</translation>
    </message>
    <message>
        <extracomment>(3) on a folder</extracomment>
        <source>複数の入力ファイルが同じ保存ファイルになります。一括変換を中止しました。</source>
        <translation>Several input files would be written to the same output file. The folder conversion was stopped.</translation>
    </message>
    <message>
        <extracomment>(3) on a folder</extracomment>
        <source>保存ファイルが入力ファイルを上書きします。一括変換を中止しました。追加する語尾か保存先のフォルダを変えてください。</source>
        <translation>An output file would be written over an input file. The folder conversion was stopped; change the suffix or the output folder.</translation>
    </message>
    <message>
        <extracomment>closing during a conversion</extracomment>
        <source>変換中です。変換を中止して終了しますか？</source>
        <translation>A conversion is running. Stop it and quit?</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>サンプリング周波数fsが整数ではありません。</source>
        <translation>The sampling rate fs is not a whole number.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>サンプリング周波数fsが正の整数ではありません。</source>
        <translation>The sampling rate fs is not a positive whole number.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>積和計算する指数の範囲が整数ではありません。</source>
        <translation>The range of the sinc sum is not a whole number.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>積和計算する指数の範囲が正の整数ではありません。</source>
        <translation>The range of the sinc sum is not a positive whole number.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>減衰量が整数ではありません。</source>
        <translation>The attenuation is not a whole number.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>減推量が50以上の正の整数ではありません。</source>
        <translation>The attenuation is not a whole number of 50 or more.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>sin テーブルの大きさが整数ではありません。</source>
        <translation>The size of the sine table is not a whole number.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>sin テーブルの大きさが正の整数ではありません。</source>
        <translation>The size of the sine table is not a positive whole number.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>通過域が実数ではありません。</source>
        <translation>The pass band is not a number.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>通過域が0～1内の範囲ではありません。</source>
        <translation>The pass band is not between 0 and 1.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>積和計算する指数の範囲が32768以下の正の整数ではありません。</source>
        <translation>The range of the sinc sum is not a positive whole number up to 32768.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>減衰量が50～250内の範囲ではありません。</source>
        <translation>The attenuation is not between 50 and 250.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>sin テーブルの大きさが1000000以下の正の整数ではありません。</source>
        <translation>The size of the sine table is not a positive whole number up to 1000000.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>零挿入FIRのcut offが実数ではありません。</source>
        <translation>The cut-off of the zero-insertion FIR is not a number.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>零挿入FIRのcut offが0～0.5内の範囲ではありません。</source>
        <translation>The cut-off of the zero-insertion FIR is not between 0 and 0.5.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>零挿入FIRの減衰量が実数ではありません。</source>
        <translation>The attenuation of the zero-insertion FIR is not a number.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>零挿入FIRの減衰量が50～250内の範囲ではありません。</source>
        <translation>The attenuation of the zero-insertion FIR is not between 50 and 250.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>零挿入FIRの減衰幅が実数ではありません。</source>
        <translation>The transition width of the zero-insertion FIR is not a number.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>零挿入FIRの減衰幅が0～0.5内の範囲ではありません。</source>
        <translation>The transition width of the zero-insertion FIR is not between 0 and 0.5.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>Volume [dB]が実数ではありません。</source>
        <translation>Volume [dB] is not a number.</translation>
    </message>
    <message>
        <extracomment>settings check</extracomment>
        <source>スレッド数が0～64の整数ではありません。</source>
        <translation>The number of threads is not a whole number from 0 to 64.</translation>
    </message>
    <message>
        <extracomment>the header check</extracomment>
        <source>対応していません。</source>
        <translation>This kind of WAV file is not supported.</translation>
    </message>
    <message>
        <extracomment>the header check</extracomment>
        <source>WaveFormAtex is bad</source>
        <translation>The format header (WAVEFORMATEX) is not one this program reads.</translation>
    </message>
    <message>
        <extracomment>the header check</extracomment>
        <source>fmtチャンクの大きさが正しくありません。（16バイト未満）</source>
        <translation>The fmt chunk has a wrong size (less than 16 bytes).</translation>
    </message>
    <message>
        <extracomment>the input</extracomment>
        <source>ファイルが開けません。</source>
        <translation>The file cannot be opened.</translation>
    </message>
    <message>
        <extracomment>the output check</extracomment>
        <source>保存ファイルが入力ファイルと同じです。変換しません。</source>
        <translation>The output file is the input file. Nothing is converted.</translation>
    </message>
    <message>
        <extracomment>the output check</extracomment>
        <source>保存ファイルの名前が通常のファイル以外（フォルダやデバイスなど）を指しています。変換しません。</source>
        <translation>The output name is not a regular file (it is a folder, a device, ...). Nothing is converted.</translation>
    </message>
    <message>
        <extracomment>the output check</extracomment>
        <source>既に保存ファイルが存在します。削除します。OKですか？</source>
        <translation>The output file exists already. It will be replaced. OK?</translation>
    </message>
    <message>
        <extracomment>the output size</extracomment>
        <source>保存ファイルが4GBを超えるため変換できません。</source>
        <translation>The output would pass 4 GB and cannot be written.</translation>
    </message>
    <message>
        <extracomment>caption</extracomment>
        <source>Tavoについて</source>
        <translation>About Tavo</translation>
    </message>
    <message>
        <extracomment>the Help menu&apos;s About box</extracomment>
        <source>Tavo: WAVファイルのサンプリング周波数を変換します。(1)でファイルを開き（ウィンドウへのドロップでも開けます）、(3)で変換します。出力の周波数・精度・ビット数などは「設定」メニューで選べます。フォルダをドロップすると、そのフォルダの一括変換になります。コマンドラインでは tavo-convert --help。</source>
        <translation>Tavo changes the sampling rate of WAV files. Open a file with (1) (or drop it on the window), then convert it with (3). The output rate, the precision, the bit depth and more are in the Settings menu. Dropping a folder makes a batch of the folder&apos;s WAV files. On the command line: tavo-convert --help.</translation>
    </message>
    <message>
        <extracomment>files of several folders dropped</extracomment>
        <source>一括変換は一つのフォルダのファイルを変換します。一つのフォルダのファイルか、フォルダを一つドロップしてください。</source>
        <translation>A batch converts the files of one folder. Drop files of one folder, or one folder.</translation>
    </message>
    <message>
        <extracomment>a folder without WAV files dropped</extracomment>
        <source>フォルダにWAVファイルがありません。</source>
        <translation>The folder holds no WAV files.</translation>
    </message>
</context>
<context>
    <name>JobFeedback</name>
    <message>
        <extracomment>%1: the file, %2: why</extracomment>
        <source>WAVファイルとして読み込めません。
%1
%2</source>
        <translation>This file cannot be read as a WAV file.
%1
%2</translation>
    </message>
    <message>
        <source>詳しくはログ（Log表示）を見てください。</source>
        <translation>See the log (Show log) for the details.</translation>
    </message>
    <message>
        <extracomment>%1: the input, %2: why</extracomment>
        <source>変換しませんでした: %1 — %2</source>
        <translation>Not converted: %1 — %2</translation>
    </message>
    <message>
        <extracomment>%1: the output, %2: its rate, %3: its frames, %4: seconds taken</extracomment>
        <source>変換完了: %1 %2 Hz %3 frames %4 s</source>
        <translation>Converted: %1 %2 Hz %3 frames %4 s</translation>
    </message>
    <message>
        <extracomment>the same, %5: the samples clipped</extracomment>
        <source>変換完了: %1 %2 Hz %3 frames %4 s クリップ %5</source>
        <translation>Converted: %1 %2 Hz %3 frames %4 s, clipped %5</translation>
    </message>
    <message>
        <extracomment>the status line for a refused file that the setting would read</extracomment>
        <source>このファイルは、設定の「EXTENSIBLE・32bit・浮動小数点の入力も読む」をオンにすると読めます。</source>
        <translation>Tavo reads this file with Settings › “Also read EXTENSIBLE, 32-bit and float inputs” on.</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <extracomment>the menu of the two languages (日本語, English)</extracomment>
        <source>言語 (Language)</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>ファイル(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>WAVファイルを開く...</source>
        <translation>Open a WAV file...</translation>
    </message>
    <message>
        <source>変換</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>一括変換の一覧</source>
        <translation>Batch list</translation>
    </message>
    <message>
        <source>終わり</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>設定(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>設定...</source>
        <translation>Settings...</translation>
    </message>
    <message>
        <source>ヘルプ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Tavoについて</source>
        <translation>About Tavo</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <extracomment>the dialog&apos;s title</extracomment>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>出力のサンプリング周波数</source>
        <translation>Output sampling rate</translation>
    </message>
    <message>
        <source>入力の2倍（設計どおり。11025 Hzは4倍の44100 Hz）</source>
        <translation>Twice the input&apos;s (as designed; 11025 Hz four times, to 44100 Hz)</translation>
    </message>
    <message>
        <source>指定した周波数:</source>
        <translation>This rate:</translation>
    </message>
    <message>
        <source>エンジンは比率で決まります: 2倍はFFT 2倍、4倍はFFT overlap add、その他はSINC。</source>
        <translation>The ratio chooses the engine: twice the input&apos;s: FFT 2x; four times: FFT overlap-add; any other: sinc.</translation>
    </message>
    <message>
        <source>変換と出力</source>
        <translation>Conversion and output</translation>
    </message>
    <message>
        <source>出力のビット数</source>
        <translation>Output depth</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>Files</translation>
    </message>
    <message>
        <extracomment>sets every setting as the window was designed</extracomment>
        <source>設計どおりの設定</source>
        <translation>Designed settings</translation>
    </message>
    <message>
        <extracomment>sets every setting as tavo-convert has it by default</extracomment>
        <source>コマンドラインの既定値</source>
        <translation>Command-line defaults</translation>
    </message>
    <message>
        <extracomment>output depth</extracomment>
        <source>16bit（設計どおり）</source>
        <translation>16 bit (as designed)</translation>
    </message>
    <message>
        <extracomment>output depth</extracomment>
        <source>入力と同じ（8bitは16bit）</source>
        <translation>The input&apos;s (16 bit for 8)</translation>
    </message>
    <message>
        <extracomment>output depth</extracomment>
        <source>24bit</source>
        <translation>24 bit</translation>
    </message>
    <message>
        <extracomment>output depth</extracomment>
        <source>32bit</source>
        <translation>32 bit</translation>
    </message>
    <message>
        <extracomment>output depth</extracomment>
        <source>32bit float</source>
        <translation>32-bit float</translation>
    </message>
    <message>
        <extracomment>output depth</extracomment>
        <source>64bit float</source>
        <translation>64-bit float</translation>
    </message>
    <message>
        <extracomment>threads: 0</extracomment>
        <source>自動</source>
        <translation>automatic</translation>
    </message>
    <message>
        <source>あり</source>
        <translation>on</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>off</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>出力 %1 Hz（比率でエンジンを選ぶ）</source>
        <translation>output %1 Hz (the ratio chooses the engine)</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>出力 2倍（設計どおり）</source>
        <translation>output twice the input&apos;s (as designed)</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>精度優先モード</source>
        <translation>precision mode</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>従来の演算</source>
        <translation>classic arithmetic</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>モノはモノのまま</source>
        <translation>mono stays mono</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>モノは2チャンネルに（設計どおり）</source>
        <translation>mono doubled to two channels (as designed)</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>EXTENSIBLE・浮動小数点の入力: %1</source>
        <translation>EXTENSIBLE and float inputs: %1</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>RF64: %1</source>
        <translation>RF64: %1</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>メタデータ: %1</source>
        <translation>metadata: %1</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>ディザ: %1</source>
        <translation>dither: %1</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line</extracomment>
        <source>スレッド: %1</source>
        <translation>threads: %1</translation>
    </message>
    <message>
        <extracomment>the log&apos;s settings line, before the settings</extracomment>
        <source>設定: </source>
        <translation>Settings: </translation>
    </message>
    <message>
        <extracomment>between the settings of the log&apos;s line</extracomment>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>Batch</name>
    <message>
        <extracomment>the window&apos;s title</extracomment>
        <source>一括変換</source>
        <translation>Batch</translation>
    </message>
    <message>
        <extracomment>column</extracomment>
        <source>ファイル</source>
        <translation>File</translation>
    </message>
    <message>
        <extracomment>column</extracomment>
        <source>状態</source>
        <translation>State</translation>
    </message>
    <message>
        <extracomment>button</extracomment>
        <source>中止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>待機中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>変換中 %1%</source>
        <translation>Converting %1%</translation>
    </message>
    <message>
        <source>%1bit float</source>
        <translation>%1-bit float</translation>
    </message>
    <message>
        <source>%1bit</source>
        <translation>%1 bit</translation>
    </message>
    <message>
        <extracomment>after the engine</extracomment>
        <source>・精度優先</source>
        <translation>, precise</translation>
    </message>
    <message>
        <extracomment>after the engine</extracomment>
        <source>・従来の演算</source>
        <translation>, classic</translation>
    </message>
    <message>
        <extracomment>%1 rate, %2 channels, %3 depth, %4 frames, %5 seconds taken, %6 engine</extracomment>
        <source>完了 — %1 Hz、%2 ch、%3、%4 frames、%5 秒、%6</source>
        <translation>Done — %1 Hz, %2 ch, %3, %4 frames, %5 s, %6</translation>
    </message>
    <message>
        <source>、クリップ %1</source>
        <translation>, clipped %1</translation>
    </message>
    <message>
        <source>失敗 — 変換されませんでした</source>
        <translation>Failed — not converted</translation>
    </message>
    <message>
        <extracomment>%1: why</extracomment>
        <source>失敗 — %1</source>
        <translation>Failed — %1</translation>
    </message>
    <message>
        <source>詳しくはログ（Log表示）を見てください。</source>
        <translation>See the log (Show log) for the details.</translation>
    </message>
    <message>
        <source>スキップ — 中止しました</source>
        <translation>Skipped — stopped</translation>
    </message>
    <message>
        <source>スキップ — 既存の保存ファイルを残しました</source>
        <translation>Skipped — the existing output was kept</translation>
    </message>
    <message>
        <source>スキップ — 保存ファイルが既にあります</source>
        <translation>Skipped — the output exists</translation>
    </message>
    <message>
        <extracomment>the summary line at the end</extracomment>
        <source>%1 件変換、%2 件失敗、%3 件スキップ</source>
        <translation>%1 converted, %2 failed, %3 skipped</translation>
    </message>
</context>
</TS>
